#pragma once

#include <QString>

// The help text of --help.
QString UsageText();
// "penlark 1.0.0".
QString VersionText();
