// Quoting and splitting of the ";"-separated CSV cells of module exports and imports.

/** One CSV cell: quoted (inner quotes doubled) only when it holds ";", a quote or a line break. */
export function echapperCsv(valeur: unknown): string {
  const texte = valeur === undefined || valeur === null ? '' : String(valeur);
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

/** The cells of one CSV line, each trimmed; a separator inside quotes belongs to the cell. */
export function decouperLigneCsv(ligne: string, separateur = ';'): string[] {
  const cellules: string[] = [];
  let cellule = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i];
    if (entreGuillemets) {
      if (c === '"' && ligne[i + 1] === '"') {
        cellule += '"';
        i++;
      } else if (c === '"') entreGuillemets = false;
      else cellule += c;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(cellule.trim());
      cellule = '';
    } else cellule += c;
  }
  cellules.push(cellule.trim());
  return cellules;
}
