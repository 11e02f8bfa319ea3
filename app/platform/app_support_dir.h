#pragma once
// The application support folder, which the program's plugins share with the
// application (engine/app_support_dir.h).

#include "engine/app_support_dir.h"
