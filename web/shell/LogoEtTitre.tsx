// The application's logo and name, in the header of every frame (before and after sign-in).
import { configApplication } from '../catalogue';
import type { RefsApplication } from './etat';

/**
 * The application logo and name of every header (the shell's and the pre-session frame's); the
 * name is the `titreEnTete` element fitted to one line on phones.
 */
export function LogoEtTitre({ refs }: { refs: RefsApplication }) {
  return (
    <>
      <img
        class="kestro-app-hdr-logo"
        data-testid="logo-app-hdr"
        src="./favicon.svg"
        alt={`Logo HDR ${configApplication.nom}`}
      />
      <h1
        class="kestro-header-title"
        data-testid="titre-app-header"
        ref={(element) => {
          refs.titreEnTete = element;
        }}
      >
        {configApplication.nom}
      </h1>
    </>
  );
}
