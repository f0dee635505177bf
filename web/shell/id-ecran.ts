// The ids of the screens, which the root's state and its seams name.
export type IdEcran =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos';
