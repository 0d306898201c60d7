#include "frm_output.h"

FrmOutput::FrmOutput(AppServices& services, QWidget* parent) : QWidget(parent), services_(services) {}
