#pragma once
// Layered strip effects: the recipe model, the renderer, share codes and the
// built-in templates.

#include "app/effects/fx_engine_recipe.h"
#include "app/effects/fx_engine_render.h"
#include "app/effects/fx_engine_share.h"
#include "app/effects/fx_engine_templates.h"
