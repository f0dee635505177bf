// The line icons of this folder, drawn by path so that only the icons in view are loaded.
import type { JSX } from 'preact';

/** "./icones/<nom>.svg" at `taille` pixels, decorative (empty text, hidden from assistive technologies). */
export function elementIcone(nom: string, taille = 20): JSX.Element {
  const fichier = nom.endsWith('.svg') ? nom : `${nom}.svg`;
  return (
    <img
      src={`./icones/${fichier}`}
      width={taille}
      height={taille}
      alt=""
      aria-hidden="true"
      class="kestro-icone"
      draggable={false}
    />
  );
}
