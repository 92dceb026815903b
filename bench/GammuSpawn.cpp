/*
 * Starts one program through posix_spawn, with argument and environment lists built here and its
 * standard streams sent to /dev/null as asked. The caller owns the returned pid and has to wait
 * for it.
 */
#include "GammuSpawn.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

pid_t SpawnGammu(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                 bool noInput)
{
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must not change from here until the spawn.
    for (std::string& arg : all) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "HOME=" + home};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        // The inherited LC_ALL and HOME are dropped, as the list already begins with its own.
        if (v.compare(0, 7, "LC_ALL=") != 0 && v.compare(0, 5, "HOME=") != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (noInput) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
