#pragma once

// Registers the embedded pictures with Qt's resource system:
// ":/assets/capsule_sheet.png", ":/assets/frame_sheet.png",
// ":/assets/logo_banner.png", ":/assets/intro_button.png" and
// ":/assets/app_icon.png". Needed because the pictures live in a static
// library; safe to call any number of times.
void PenlarkInitAssets();
