#pragma once

#include <QString>

#include "bench/child_process.h"

// cat of every entry file of a diary into one file, one process: the floor
// of an export. (To /dev/null cat reads and writes every file; to a file it
// copies with copy_file_range, as fast as the system copies.)
class CatFloor {
  public:
    CatFloor(const QString& folder, const QString& output);
    const ChildRun& Run() const { return run_; }

  private:
    ChildRun run_;
};
