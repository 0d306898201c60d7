/*
 * Switches accessibility at the platform plugin, reached through Qt's private headers.
 */
#include "tests/support/reader_listening.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

void SetReaderListening(bool listening) {
    // Needs a constructed QGuiApplication; a null accessibility object makes the call do nothing.
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->setActive(listening);
    }
}
