#include "assets/assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterPictures() {
    Q_INIT_RESOURCE(penlark_assets);
}

void PenlarkInitAssets() {
    static const bool registered = (RegisterPictures(), true);
    (void)registered;
}
