// PBKDF2-HMAC-SHA-256 in plain JavaScript, for pages that have no Web Crypto (staff phones on
// plain http). 600,000 iterations are two SHA-256 compressions each, so the loop keeps the
// inner and outer HMAC states computed once from the key, feeds every compression from fixed
// 32-bit word arrays, and allocates nothing per iteration.

const K = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
  0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
  0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
  0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
  0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
  0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
  0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
  0xc67178f2,
]);

const IV = new Int32Array([
  0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
]);

/**
 * One SHA-256 compression: `etat` (8 words, read at `de`) over the 16 words of `bloc`, the
 * result written into `sortie` (8 words, at `vers`). `w` is the 64-word schedule, reused.
 */
function compresser(etat: Int32Array, bloc: Int32Array, sortie: Int32Array, vers: number, w: Int32Array): void {
  let a = etat[0];
  let b = etat[1];
  let c = etat[2];
  let d = etat[3];
  let e = etat[4];
  let f = etat[5];
  let g = etat[6];
  let h = etat[7];
  // The schedule is extended inside the rounds: one pass over the 64 words.
  for (let t = 0; t < 64; t++) {
    let mot: number;
    if (t < 16) {
      mot = bloc[t];
    } else {
      const x = w[t - 15];
      const y = w[t - 2];
      mot =
        (w[t - 16] +
          (((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3)) +
          w[t - 7] +
          (((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10))) |
        0;
    }
    w[t] = mot;
    const t1 = (h + (((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7))) + ((e & f) ^ (~e & g)) + K[t] + mot) | 0;
    const t2 = ((((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10))) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g;
    g = f;
    f = e;
    e = (d + t1) | 0;
    d = c;
    c = b;
    b = a;
    a = (t1 + t2) | 0;
  }
  sortie[vers] = (etat[0] + a) | 0;
  sortie[vers + 1] = (etat[1] + b) | 0;
  sortie[vers + 2] = (etat[2] + c) | 0;
  sortie[vers + 3] = (etat[3] + d) | 0;
  sortie[vers + 4] = (etat[4] + e) | 0;
  sortie[vers + 5] = (etat[5] + f) | 0;
  sortie[vers + 6] = (etat[6] + g) | 0;
  sortie[vers + 7] = (etat[7] + h) | 0;
}

/** SHA-256 of `prefixe` (one 64-byte block already compressed into `etat`) followed by `octets`. */
function terminerSha256(etat: Int32Array, dejaLus: number, octets: Uint8Array, w: Int32Array): Int32Array {
  const total = dejaLus + octets.length;
  const longueur = Math.ceil((octets.length + 9) / 64) * 64;
  const message = new Uint8Array(longueur);
  message.set(octets);
  message[octets.length] = 0x80;
  const bits = total * 8;
  const vue = new DataView(message.buffer);
  vue.setUint32(longueur - 8, Math.floor(bits / 0x100000000));
  vue.setUint32(longueur - 4, bits >>> 0);
  const courant = Int32Array.from(etat);
  const bloc = new Int32Array(16);
  for (let debut = 0; debut < longueur; debut += 64) {
    for (let i = 0; i < 16; i++) bloc[i] = vue.getInt32(debut + i * 4);
    compresser(courant, bloc, courant, 0, w);
  }
  return courant;
}

function motsVersOctets(mots: Int32Array, octets: Uint8Array, vers: number, nombre: number): void {
  for (let i = 0; i < nombre; i++) {
    const m = mots[i >> 2];
    octets[vers + i] = m >>> (24 - 8 * (i & 3));
  }
}

/**
 * PBKDF2 with HMAC-SHA-256 (RFC 8018): `longueur` bytes derived from the password and salt
 * bytes with `iterations` rounds.
 */
export function pbkdf2Sha256(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur = 32): Uint8Array {
  if (!Number.isInteger(iterations) || iterations < 1) throw new RangeError('Nombre d’itérations invalide.');
  const w = new Int32Array(64);
  // HMAC key: hashed first when longer than a block, then padded to 64 bytes.
  let cle = motDePasse;
  if (cle.length > 64) {
    const empreinte = new Uint8Array(32);
    motsVersOctets(terminerSha256(IV, 0, cle, w), empreinte, 0, 32);
    cle = empreinte;
  }
  const blocInterne = new Int32Array(16);
  const blocExterne = new Int32Array(16);
  for (let i = 0; i < 16; i++) {
    let mot = 0;
    for (let j = 0; j < 4; j++) mot = (mot << 8) | (cle[i * 4 + j] ?? 0);
    blocInterne[i] = mot ^ 0x36363636;
    blocExterne[i] = mot ^ 0x5c5c5c5c;
  }
  const etatInterne = new Int32Array(8);
  const etatExterne = new Int32Array(8);
  compresser(IV, blocInterne, etatInterne, 0, w);
  compresser(IV, blocExterne, etatExterne, 0, w);

  // Every later HMAC hashes a 32-byte message: one padded block for the inner hash (64 + 32
  // bytes in all) and one for the outer hash, of fixed shape.
  const messageInterne = new Int32Array(16);
  const messageExterne = new Int32Array(16);
  messageInterne[8] = messageExterne[8] = 0x80000000 | 0;
  messageInterne[15] = messageExterne[15] = (64 + 32) * 8;

  const sortie = new Uint8Array(longueur);
  const t = new Int32Array(8);
  const premierMessage = new Uint8Array(sel.length + 4);
  premierMessage.set(sel);
  for (let numero = 1, ecrits = 0; ecrits < longueur; numero++, ecrits += 32) {
    // U1 = HMAC(salt || INT(numero)); the salt may have any length.
    premierMessage[sel.length] = numero >>> 24;
    premierMessage[sel.length + 1] = numero >>> 16;
    premierMessage[sel.length + 2] = numero >>> 8;
    premierMessage[sel.length + 3] = numero;
    const interne = terminerSha256(etatInterne, 64, premierMessage, w);
    for (let i = 0; i < 8; i++) messageExterne[i] = interne[i];
    compresser(etatExterne, messageExterne, messageInterne, 0, w);
    for (let i = 0; i < 8; i++) t[i] = messageInterne[i];
    // U2 … Uc, each the HMAC of the one before, folded into T by XOR.
    for (let tour = 1; tour < iterations; tour++) {
      compresser(etatInterne, messageInterne, messageExterne, 0, w);
      compresser(etatExterne, messageExterne, messageInterne, 0, w);
      t[0] ^= messageInterne[0];
      t[1] ^= messageInterne[1];
      t[2] ^= messageInterne[2];
      t[3] ^= messageInterne[3];
      t[4] ^= messageInterne[4];
      t[5] ^= messageInterne[5];
      t[6] ^= messageInterne[6];
      t[7] ^= messageInterne[7];
    }
    motsVersOctets(t, sortie, ecrits, Math.min(32, longueur - ecrits));
  }
  return sortie;
}
