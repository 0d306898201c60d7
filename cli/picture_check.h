#pragma once

#include "diary/store/entry_pictures.h"

// How `attach` tells an image file: the command line links Qt Core alone,
// so the program hands it a check that reads through Qt's image plugins
// (from the windows' module) before the command runs. Unset, every file is
// refused as no readable image.
void SetCliPictureCheck(PictureCheck check);
const PictureCheck& CliPictureCheck();
