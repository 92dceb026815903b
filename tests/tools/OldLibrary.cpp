// A library of an older kind: the functions every host calls and none of the later ones.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t OpenSms(int32_t port) { return port == 7 ? 1 : 0; }
__attribute__((visibility("default"))) int32_t GetSmsError() { return 0; }
__attribute__((visibility("default"))) int32_t FreeSmsRes() { return 1; }
}
