// The C++ runtime is linked into Morvik.dll (a host needs no MinGW runtime DLL), and with it
// the runtime's emergency pool for exceptions thrown while memory runs out: some 73 KiB that
// it takes when the library is loaded and never gives back, so that every FreeLibrary would
// leave them behind. The object below is constructed first and so destroyed last of the
// library's statics; its destructor returns the pool. Nothing throws after it: the library's
// own statics are gone by then.
namespace __gnu_cxx {
void __freeres();
}

namespace {

class EmergencyPoolRelease {
public:
    EmergencyPoolRelease() = default;
    ~EmergencyPoolRelease() { __gnu_cxx::__freeres(); }
    EmergencyPoolRelease(const EmergencyPoolRelease&) = delete;
    EmergencyPoolRelease& operator=(const EmergencyPoolRelease&) = delete;
};

EmergencyPoolRelease Release __attribute__((init_priority(101)));

}  // namespace
