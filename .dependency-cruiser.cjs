// The front end's folders import one way. At the bottom, catalogue and fields (the data model and
// the pure field helpers, with the icons and images they name); above them store and bridge (the
// database and the host's native services); then shell (the root's context and state, what a
// screen is, navigation, the back rule, the loading frame, role rights, display); then the
// subsystems (module, documents, session, settings, lan, team, updates, training), which may use one
// another; at the top, the files directly in web/: the page's entry, the screen registry and the
// root that assembles every subsystem. A folder never imports from a higher layer, no import loop
// exists (type imports included), and a test helper (*.test-outils.ts) serves tests only.
const couches = [
  ['catalogue', 'fields', 'icones', 'medias'],
  ['store', 'bridge'],
  ['shell'],
  ['module', 'documents', 'session', 'settings', 'lan', 'team', 'updates', 'training'],
];
const dossiers = (noms) => `^web/(${noms.join('|')})/`;
const racine = '^web/[^/]+$';

const importsVersLeHaut = couches.map((couche, rang) => ({
  name: `couche-${couche[0]}`,
  comment: `${couche.join(', ')} n'importe(nt) aucun dossier d'une couche plus haute`,
  severity: 'error',
  from: { path: dossiers(couche) },
  to: { path: [...couches.slice(rang + 1).map(dossiers), racine] },
}));

module.exports = {
  forbidden: [
    {
      name: 'pas-de-cycle',
      comment: "Les fichiers du front ne forment aucun cycle d'imports, imports de types compris",
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    ...importsVersLeHaut,
    {
      name: 'outils-de-test-hors-produit',
      comment: 'Un outil de test (*.test-outils.ts) ne sert qu’aux tests',
      severity: 'error',
      from: { pathNot: '\\.test(-outils)?\\.tsx?$' },
      to: { path: '\\.test-outils\\.tsx?$' },
    },
  ],
  options: {
    includeOnly: '^web/',
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] },
  },
};
