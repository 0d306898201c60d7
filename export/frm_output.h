#pragma once

#include <QWidget>

#include "shell/app_services.h"

// The export dialog: asks for the page's path and title and writes it.
class FrmOutput : public QWidget {
    Q_OBJECT
public:
    FrmOutput(AppServices& services, QWidget* parent);

private:
    AppServices& services_;
};
