// Reading a file the user picked (logo, signature, stamp images) as a data URL.

export const MESSAGE_LECTURE_IMPOSSIBLE = 'Lecture du fichier impossible.';

export function lireFichierDataUrl(fichier: Blob): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    try {
      const lecteur = new FileReader();
      lecteur.onload = () => resoudre(typeof lecteur.result === 'string' ? lecteur.result : '');
      lecteur.onerror = () => rejeter(new Error(MESSAGE_LECTURE_IMPOSSIBLE));
      lecteur.onabort = () => rejeter(new Error(MESSAGE_LECTURE_IMPOSSIBLE));
      lecteur.readAsDataURL(fichier);
    } catch {
      rejeter(new Error(MESSAGE_LECTURE_IMPOSSIBLE));
    }
  });
}
