#pragma once

// Puts a function of the test's own in place of a system function that this program imports
// (its import address table), so that a test can see what the driver hands the system and
// make a call fail as a real device would. Undone by the destructor.
class ImportHook {
public:
    // dll ("kernel32.dll") and function as the program imports them, without regard to case
    // of the dll name. Original() is null when the program does not import it.
    ImportHook(const char* dll, const char* function, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    void* Original() const { return Saved; }

private:
    void** Slot = nullptr;
    void* Saved = nullptr;
};
