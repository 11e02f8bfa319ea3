#pragma once
// 2D effects: LED coordinates of a wall, the 2D renderer and its font.

#include "app/effects/fx2d_coords.h"
#include "app/effects/fx2d_font.h"
#include "app/effects/fx2d_render.h"
