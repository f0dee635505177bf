// In-memory local and session storage for tests run outside a browser.

export class StockageMemoire implements Storage {
  private valeurs = new Map<string, string>();
  /** Characters of keys and values it holds at most, as a browser's quota (a write past it throws, changing nothing). */
  constructor(private readonly quotaCaracteres = Infinity) {}
  get length(): number {
    return this.valeurs.size;
  }
  clear(): void {
    this.valeurs.clear();
  }
  getItem(cle: string): string | null {
    return this.valeurs.get(cle) ?? null;
  }
  key(index: number): string | null {
    return [...this.valeurs.keys()][index] ?? null;
  }
  removeItem(cle: string): void {
    this.valeurs.delete(cle);
  }
  setItem(cle: string, valeur: string): void {
    const texte = String(valeur);
    let total = cle.length + texte.length;
    for (const [k, v] of this.valeurs) if (k !== cle) total += k.length + v.length;
    if (total > this.quotaCaracteres) throw new DOMException('Quota dépassé.', 'QuotaExceededError');
    this.valeurs.set(cle, texte);
  }
}

/** Fresh, empty local and session storage on the global object; local storage with `quotaLocal` characters. */
export function installerStockagesMemoire(quotaLocal = Infinity): { local: StockageMemoire; session: StockageMemoire } {
  const local = new StockageMemoire(quotaLocal);
  const session = new StockageMemoire();
  Object.defineProperty(globalThis, 'localStorage', { value: local, configurable: true, writable: true });
  Object.defineProperty(globalThis, 'sessionStorage', { value: session, configurable: true, writable: true });
  return { local, session };
}
