// A staff phone's Wi-Fi between chromium and the owner's LAN server, as a TCP relay on loopback that
// the test controls. Open, it passes every byte both ways. Cut (the phone out of range), it
// accepts connections but lets no byte through either way, as a link that drops its packets does:
// nothing is refused, nothing comes back. Open again, what the connections still open sent goes
// through in order, as TCP's retransmissions would carry it; a connection that the phone closed
// during the cut is gone with what it sent (its retransmissions ended with it). The slow link
// itself (latency, bandwidth) is chromium's own throttling, `lienTelephone`.
import { createServer, connect, type Server, type Socket } from 'node:net';

export interface RelaisLien {
  /** The relay's address: pages opened there reach the owner's server through the link. */
  readonly url: string;
  couper(): void;
  /**
   * The link is back. With `perdre`, what was sent during the cut never arrives: the connections
   * then open are dropped, as when the phone stopped retransmitting before the link came back.
   */
  retablir(options?: { perdre?: boolean }): void;
  fermer(): Promise<void>;
}

/** One phone connection: what waits to go each way while the link is cut. */
interface Connexion {
  telephone: Socket;
  /** Opened when the first bytes may pass: a connection begun during a cut reaches the server at its end. */
  maitre: Socket | null;
  versMaitre: Buffer[];
  finVersMaitre: boolean;
  versTelephone: Buffer[];
  finVersTelephone: boolean;
}

export async function ouvrirRelais(portServeur: number, hote = '127.0.0.1'): Promise<RelaisLien> {
  let coupe = false;
  const connexions = new Set<Connexion>();

  const ecrire = (cible: Socket | null, morceaux: Buffer[], fin: boolean) => {
    if (!cible || cible.destroyed) return;
    for (const morceau of morceaux) cible.write(morceau);
    if (fin) cible.end();
  };

  // Lets through what waits, unless the link is cut.
  const pomper = (c: Connexion) => {
    if (coupe) return;
    if (!c.maitre) {
      if (c.versMaitre.length === 0 && !c.finVersMaitre && c.telephone.destroyed) {
        connexions.delete(c);
        return;
      }
      ouvrirVersMaitre(c);
    }
    ecrire(c.maitre, c.versMaitre.splice(0), c.finVersMaitre);
    c.finVersMaitre = false;
    ecrire(c.telephone, c.versTelephone.splice(0), c.finVersTelephone);
    c.finVersTelephone = false;
  };

  const ouvrirVersMaitre = (c: Connexion) => {
    const maitre = connect({ port: portServeur, host: hote, allowHalfOpen: true });
    c.maitre = maitre;
    maitre.on('data', (morceau: Buffer) => {
      c.versTelephone.push(morceau);
      pomper(c);
    });
    maitre.on('end', () => {
      c.finVersTelephone = true;
      pomper(c);
    });
    maitre.on('close', () => {
      if (c.telephone.destroyed) connexions.delete(c);
    });
    maitre.on('error', () => {});
  };

  const serveur: Server = createServer({ allowHalfOpen: true }, (telephone) => {
    const c: Connexion = { telephone, maitre: null, versMaitre: [], finVersMaitre: false, versTelephone: [], finVersTelephone: false };
    connexions.add(c);
    telephone.on('data', (morceau: Buffer) => {
      c.versMaitre.push(morceau);
      pomper(c);
    });
    telephone.on('end', () => {
      c.finVersMaitre = true;
      pomper(c);
    });
    telephone.on('close', () => {
      // Closed during a cut: nothing it sent since reaches the server, and the server's side of
      // it, if any, is dropped as the phone's retransmissions stop.
      if (coupe) {
        c.versMaitre = [];
        c.maitre?.destroy();
        connexions.delete(c);
        return;
      }
      if (c.maitre && !c.maitre.destroyed) c.maitre.end();
      else connexions.delete(c);
    });
    telephone.on('error', () => {});
    if (!coupe) ouvrirVersMaitre(c);
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const adresse = serveur.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;

  return {
    url: `http://127.0.0.1:${port}`,
    couper() {
      coupe = true;
    },
    retablir({ perdre = false } = {}) {
      if (perdre) {
        for (const c of connexions) {
          c.telephone.destroy();
          c.maitre?.destroy();
        }
        connexions.clear();
      }
      coupe = false;
      for (const c of [...connexions]) pomper(c);
    },
    async fermer() {
      for (const c of connexions) {
        c.telephone.destroy();
        c.maitre?.destroy();
      }
      connexions.clear();
      await new Promise<void>((ok) => serveur.close(() => ok()));
    },
  };
}
