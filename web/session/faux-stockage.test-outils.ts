// In-memory local and session storage for tests run outside a browser.

export class StockageMemoire implements Storage {
  private valeurs = new Map<string, string>();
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
    this.valeurs.set(cle, String(valeur));
  }
}

/** Fresh, empty local and session storage on the global object. */
export function installerStockagesMemoire(): { local: StockageMemoire; session: StockageMemoire } {
  const local = new StockageMemoire();
  const session = new StockageMemoire();
  Object.defineProperty(globalThis, 'localStorage', { value: local, configurable: true, writable: true });
  Object.defineProperty(globalThis, 'sessionStorage', { value: session, configurable: true, writable: true });
  return { local, session };
}
