// The OpenPGP module's one exported function: the program loads the module
// (and librnp with it) only when a diary's key is wanted.
#include "diary/crypto/openpgp_engine.h"

extern "C" __attribute__((visibility("default"))) const OpenPgpBackend* PenlarkOpenPgpBackend() {
    return LoadOpenPgpBackend();
}
