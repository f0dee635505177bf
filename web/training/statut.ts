// The status text a viewer action leaves: the operation's own message, else the French success or
// failure text; an operation that throws (PDF generator not loadable…) becomes a failure message.
export async function statutAction(
  action: () => Promise<{ ok: boolean; message?: string }>,
  siOk: string,
  siEchec: string,
): Promise<string> {
  try {
    const resultat = await action();
    return resultat.message || (resultat.ok ? siOk : siEchec);
  } catch (erreur) {
    const detail = erreur instanceof Error ? erreur.message : String(erreur);
    return detail ? `${siEchec} ${detail}` : siEchec;
  }
}
