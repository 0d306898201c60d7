#pragma once

class QApplication;

// Font substitutions for "ＭＳ Ｐゴシック" and "Arial", Qt's Japanese
// translations, the application title "Penlark" and its icon, and the drawn
// surfaces' accessible interfaces. Call once, right after the QApplication
// exists.
void SetupApplication(QApplication& app);
