#include "frm_add.h"

FrmAdd::FrmAdd(AppServices& services, std::function<void()> onSaved, QWidget* parent)
    : DrawingSurface(parent), services_(services), onSaved_(std::move(onSaved)) {}
