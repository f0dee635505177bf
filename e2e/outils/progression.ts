// Waits on work whose length depends on the machine (a batch of thousands of changes applied on two
// busy cores): bounded by the work's own progress, not by a fixed time.

/**
 * Waits until `lire` gives `attendu`, as long as the value keeps moving: it fails once the value
 * has stood still for `immobileMs` (the work stalled), or when it goes past `attendu`. `lire` is
 * read every `intervalleMs`; a read that fails counts as no progress.
 */
export async function attendreTantQueCaAvance(
  lire: () => Promise<number>,
  attendu: number,
  { immobileMs = 60_000, intervalleMs = 500 }: { immobileMs?: number; intervalleMs?: number } = {},
): Promise<void> {
  let dernier: number | null = null;
  let depuis = Date.now();
  for (;;) {
    const valeur = await lire().catch(() => null);
    if (valeur === attendu) return;
    if (valeur !== null && valeur > attendu) throw new Error(`${valeur} atteint, au-delà des ${attendu} attendus.`);
    if (valeur !== null && valeur !== dernier) {
      dernier = valeur;
      depuis = Date.now();
    } else if (Date.now() - depuis > immobileMs) {
      throw new Error(`Plus aucun progrès depuis ${Math.round(immobileMs / 1000)} s : ${dernier ?? 'rien'} sur ${attendu}.`);
    }
    await new Promise((ok) => setTimeout(ok, intervalleMs));
  }
}

