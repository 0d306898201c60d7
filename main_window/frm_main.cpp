#include "frm_main.h"

FrmMain::FrmMain(AppServices& services, QWidget* parent)
    : DrawingSurface(parent), services_(services) {}
