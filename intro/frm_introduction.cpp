#include "frm_introduction.h"

FrmIntroduction::FrmIntroduction(AppServices& services, std::function<void()> onLaunch)
    : services_(services), onLaunch_(std::move(onLaunch)) {}

void FrmIntroduction::DrawIntro() {}
