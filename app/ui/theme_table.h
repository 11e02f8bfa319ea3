#pragma once
// The colour roles of the app's light and dark schemes (tonal spot, seed
// 0xff2563eb, standard contrast), written by tools/theme_gen: do not edit.
// X(role, light ARGB, dark ARGB)

#define LUMAVEX_THEME_SEED 0xff2563ebu

// clang-format off
#define LUMAVEX_THEME_ROLES(X) \
    X(primary,                 0xff4b5c92, 0xffb4c5ff) \
    X(onPrimary,               0xffffffff, 0xff1a2d60) \
    X(primaryContainer,        0xffdbe1ff, 0xff324478) \
    X(onPrimaryContainer,      0xff324478, 0xffdbe1ff) \
    X(secondary,               0xff595e72, 0xffc1c5dd) \
    X(onSecondary,             0xffffffff, 0xff2b3042) \
    X(secondaryContainer,      0xffdde1f9, 0xff414659) \
    X(onSecondaryContainer,    0xff414659, 0xffdde1f9) \
    X(tertiary,                0xff745470, 0xffe2bbdb) \
    X(onTertiary,              0xffffffff, 0xff422741) \
    X(tertiaryContainer,       0xffffd6f8, 0xff5a3d58) \
    X(onTertiaryContainer,     0xff5a3d58, 0xffffd6f8) \
    X(error,                   0xffba1a1a, 0xffffb4ab) \
    X(onError,                 0xffffffff, 0xff690005) \
    X(errorContainer,          0xffffdad6, 0xff93000a) \
    X(onErrorContainer,        0xff93000a, 0xffffdad6) \
    X(surface,                 0xfffaf8ff, 0xff121318) \
    X(onSurface,               0xff1a1b21, 0xffe3e2e9) \
    X(surfaceVariant,          0xffe2e2ec, 0xff45464f) \
    X(onSurfaceVariant,        0xff45464f, 0xffc5c6d0) \
    X(surfaceDim,              0xffdad9e0, 0xff121318) \
    X(surfaceBright,           0xfffaf8ff, 0xff38393f) \
    X(surfaceContainerLowest,  0xffffffff, 0xff0d0e13) \
    X(surfaceContainerLow,     0xfff4f3fa, 0xff1a1b21) \
    X(surfaceContainer,        0xffeeedf4, 0xff1e1f25) \
    X(surfaceContainerHigh,    0xffe8e7ef, 0xff292a2f) \
    X(surfaceContainerHighest, 0xffe3e2e9, 0xff34343a) \
    X(outline,                 0xff757680, 0xff8f909a) \
    X(outlineVariant,          0xffc5c6d0, 0xff45464f) \
    X(inverseSurface,          0xff2f3036, 0xffe3e2e9) \
    X(inverseOnSurface,        0xfff1f0f7, 0xff2f3036) \
    X(inversePrimary,          0xffb4c5ff, 0xff4b5c92) \
    X(shadow,                  0xff000000, 0xff000000) \
    X(scrim,                   0xff000000, 0xff000000) \
    X(surfaceTint,             0xff4b5c92, 0xffb4c5ff)

// clang-format on
