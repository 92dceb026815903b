/*
 * Keeps one entry per port in a directory: a symbolic link to the port's slave device, or an empty
 * directory where there is none. Prepare sets up the entries, MarkGone turns a link into a
 * directory, Relink does the reverse, and Cleanup removes what was made. links_ and dirs_ record
 * the entries made here, and later steps remove just those.
 */
#include "LinkDir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool MakeDirs(const std::string& path) {
    std::string partial;
    // Makes each leading directory in turn: "/a/b" tries "/a" and then "/a/b". The slash at 0 is
    // skipped, as it would give an empty path.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    // EEXIST also comes when a plain file has the name, so the final path is checked to be a
    // directory.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadLink(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminator, so the length it returns bounds the string. An entry that is
    // not a link gives an empty string.
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

}  // namespace

bool LinkDir::Prepare(const std::string& dir, const std::map<int, std::string>& slaves, std::string* error) {
    dir_ = dir;
    if (!MakeDirs(dir)) {
        *error = "cannot make the links directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    for (int com = 1; com <= kPorts; ++com) {
        const std::string entry = Entry(com);
        struct stat st {};
        // lstat looks at the link itself, so a link whose target is gone still counts as existing.
        bool exists = lstat(entry.c_str(), &st) == 0;
        auto slave = slaves.find(com);
        if (slave != slaves.end()) {
            // rename cannot put a link over a directory. rmdir removes an empty one and fails on
            // one with contents, which are thus kept.
            if (exists && S_ISDIR(st.st_mode) && rmdir(entry.c_str()) != 0) {
                *error = entry + " is a directory that cannot be removed: " + std::strerror(errno);
                return false;
            }
            if (exists && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
                *error = entry + " exists and is not a link";
                return false;
            }
            // A new link under a temporary name replaces an old one in one step.
            const std::string temp = entry + ".new";
            // A leftover temporary name would make symlink fail.
            unlink(temp.c_str());
            if (symlink(slave->second.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), entry.c_str()) != 0) {
                *error = "cannot link " + entry + " to " + slave->second + ": " + std::strerror(errno);
                // The message comes first because unlink may change errno.
                unlink(temp.c_str());
                return false;
            }
            links_[com] = slave->second;
        } else if (!exists || S_ISLNK(st.st_mode)) {
            // A link left here by an earlier run may point at someone else's pty by now.
            if (exists) unlink(entry.c_str());
            // A directory or file that was already there is not recorded, so Cleanup leaves it.
            if (mkdir(entry.c_str(), 0755) == 0) dirs_.push_back(com);
        }
    }
    return true;
}

void LinkDir::MarkGone(int com) {
    auto link = links_.find(com);
    if (link == links_.end()) return;
    const std::string entry = Entry(com);
    // The entry is replaced only if it still points to the recorded slave; another process may
    // have put its own link there.
    if (ReadLink(entry) == link->second) {
        unlink(entry.c_str());
        if (mkdir(entry.c_str(), 0755) == 0) dirs_.push_back(com);
    }
    links_.erase(link);
}

bool LinkDir::Relink(int com, const std::string& slave, std::string* error) {
    // Without a directory from Prepare there are no links to keep, which counts as success.
    if (dir_.empty()) return true;
    const std::string entry = Entry(com);
    auto made = std::find(dirs_.begin(), dirs_.end(), com);
    // The directory must go before the rename, and its record with it, or Cleanup would treat the
    // new link as a directory.
    if (made != dirs_.end()) {
        rmdir(entry.c_str());
        dirs_.erase(made);
    }
    const std::string temp = entry + ".new";
    unlink(temp.c_str());
    if (symlink(slave.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), entry.c_str()) != 0) {
        *error = "cannot link " + entry + " to " + slave + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    links_[com] = slave;
    return true;
}

void LinkDir::Cleanup() {
    for (const auto& link : links_) {
        const std::string entry = Entry(link.first);
        // A link that has since been pointed elsewhere is left in place.
        if (ReadLink(entry) == link.second) unlink(entry.c_str());
    }
    links_.clear();
    for (int com : dirs_) rmdir(Entry(com).c_str());
    dirs_.clear();
}
