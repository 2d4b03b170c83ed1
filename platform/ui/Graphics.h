#pragma once
// Fonts, bitmaps, pictures and text metrics live in platform/graphics (code that
// shows no window uses them too); the component model includes them from here.
#include "platform/graphics/Graphics.h"
