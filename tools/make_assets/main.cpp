// penlark_make_assets <folder>: draws the program's five pictures and writes
// them into folder as PNG files.

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "tools/make_assets/pictures.h"

int main(int argc, char** argv) {
    // Everything is drawn pixel by pixel into images: no fonts, no display.
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: penlark_make_assets <output folder>\n";
        return 2;
    }
    const QString folder = args.at(1);
    if (!QDir().mkpath(folder)) {
        err << "penlark_make_assets: cannot create folder " << folder << "\n";
        return 1;
    }
    QString error;
    if (!WritePictures(folder, &error)) {
        err << "penlark_make_assets: " << error << "\n";
        return 1;
    }
    return 0;
}
