// Writes the app's light and dark colour schemes as a C++ table.
//
// The seed is a constant, so the schemes are computed here once, with
// Material's own colour utilities, and checked in as app/ui/theme_table.h.
// Run again (npm install && npm run gen) only when the seed or the list of
// roles changes.
import { writeFileSync } from 'node:fs';
import { Hct, SchemeTonalSpot, MaterialDynamicColors as M } from '@material/material-color-utilities';

const SEED = 0xff2563eb;

// The roles the app uses, in the order of ui::Role.
const ROLES = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest',
  'outline', 'outlineVariant',
  'inverseSurface', 'inverseOnSurface', 'inversePrimary',
  'shadow', 'scrim', 'surfaceTint',
];

const hex = (argb) => '0x' + (argb >>> 0).toString(16).padStart(8, '0');
const light = new SchemeTonalSpot(Hct.fromInt(SEED), false, 0.0);
const dark = new SchemeTonalSpot(Hct.fromInt(SEED), true, 0.0);

const width = Math.max(...ROLES.map((r) => r.length));
const rows = ROLES.map((r) => {
  if (!M[r]) throw new Error('unknown role ' + r);
  return `    X(${(r + ',').padEnd(width + 1)} ${hex(M[r].getArgb(light))}, ${hex(M[r].getArgb(dark))})`;
});

const out = `#pragma once
// The colour roles of the app's light and dark schemes (tonal spot, seed
// ${hex(SEED)}, standard contrast), written by tools/theme_gen: do not edit.
// X(role, light ARGB, dark ARGB)

#define LUMAVEX_THEME_SEED ${hex(SEED)}u

// clang-format off
#define LUMAVEX_THEME_ROLES(X) \\
${rows.join(' \\\n')}

// clang-format on
`;
writeFileSync(process.argv[2] ?? 'theme_table.h', out);
