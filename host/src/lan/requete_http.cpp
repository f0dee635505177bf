/*
 * Reads one HTTP/1.1 request from successive reads and builds the heads of its replies. `recevoir`
 * gathers bytes in `tampon_` until the blank line that ends the head, then has `lire_tete` parse
 * it. After that the reader either takes exactly `longueur_contenu` body bytes or stops in `Refus`
 * or `Abandon`; `fin_de_flux` settles a stream that ends early. `lire_tete` leans on the free
 * helpers below for the content-length, transfer-encoding and accept-encoding headers, and on
 * `decoder_pourcent` for the path. Every reply head built here allows any origin and closes the
 * connection.
 */
#include "lan/requete_http.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "commun/hex.h"
#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/texte_wifi.h"

namespace kestro {

namespace {

// Any status without its own case, 500 or a 3xx alike, gets "Internal Server Error" on its status
// line, so a new status used elsewhere needs a case here.
std::string_view raison(int statut) {
  switch (statut) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

}  // namespace

LecteurRequeteHttp::Etat LecteurRequeteHttp::recevoir(std::string_view octets) {
  if (etat_ == Etat::Tete) {
    // The capacity asked for is the one `octets_retenus_apres` computes, so what a caller checked
    // before passing the bytes matches what is reserved.
    tampon_.reserve(capacite_tete_pour(octets.size()));
    tampon_.append(octets);
    if (tampon_.size() >= 4) {
      // The search starts at `recherche_depuis_`, so each read rescans only its new bytes plus the
      // three before them.
      const std::size_t fin = tampon_.find("\r\n\r\n", recherche_depuis_);
      if (fin != std::string::npos) {
        const std::size_t fin_tete = fin + 4;
        if (!lire_tete(std::string_view(tampon_).substr(0, fin_tete))) {
          etat_ = Etat::Abandon;
          tampon_.clear();
          return etat_;
        }
        // `corps_ecarte_` counts body bytes already received, so `corps_manquant` can tell how
        // many are still to drain. For example, with a 413 for a length of 5000000 and 1000 bytes
        // after the head, 4999000 remain. Every other refusal leaves the length at 0.
        if (requete_.refus_cadrage != 0) {
          // Where its body ends is not known, or it is larger than any taken: none of the bytes
          // after the head is kept.
          corps_ecarte_ = std::min<std::uint64_t>(tampon_.size() - fin_tete, requete_.longueur_contenu);
          etat_ = Etat::Refus;
          tampon_.clear();
          tampon_.shrink_to_fit();
          return etat_;
        }
        // Bytes past the announced length are dropped. With a length of 10 and 25 bytes after the
        // head, 10 are kept and the next request's bytes are lost.
        const std::size_t deja = std::min<std::uint64_t>(tampon_.size() - fin_tete, requete_.longueur_contenu);
        requete_.corps.assign(tampon_, fin_tete, deja);
        tampon_.clear();
        tampon_.shrink_to_fit();
        // A head without a length leaves `longueur_contenu` at 0, so the request is complete at
        // once.
        etat_ = requete_.corps.size() >= requete_.longueur_contenu ? Etat::Complete : Etat::Corps;
        return etat_;
      }
      // The next search starts where an end split across two reads could begin.
      recherche_depuis_ = tampon_.size() - 3;
    }
    // The limit is checked only while no end has been found, so a head whose end comes in the read
    // that passes the limit is still parsed.
    if (tampon_.size() > LIMITE_TETE_HTTP) {
      etat_ = Etat::Abandon;
      tampon_.clear();
    }
    return etat_;
  }
  if (etat_ == Etat::Corps) {
    // The cut at `corps_manquant` ignores anything after the body.
    requete_.corps.append(octets.substr(0, corps_manquant()));
    if (requete_.corps.size() >= requete_.longueur_contenu) etat_ = Etat::Complete;
  }
  return etat_;
}

// `Complete`, `Refus`, `Abandon` and `Incomplete` are left as they are.
LecteurRequeteHttp::Etat LecteurRequeteHttp::fin_de_flux() {
  if (etat_ == Etat::Tete) etat_ = Etat::Abandon;
  if (etat_ == Etat::Corps) etat_ = Etat::Incomplete;
  return etat_;
}

std::size_t LecteurRequeteHttp::capacite_tete_pour(std::size_t n) const {
  const std::size_t voulue = tampon_.size() + n;
  // The buffer at least doubles. With capacity 4096, size 4000 and a read of 4096, the wanted 8096
  // becomes 8192.
  return voulue <= tampon_.capacity() ? tampon_.capacity() : std::max(voulue, 2 * tampon_.capacity());
}

void LecteurRequeteHttp::reserver_corps() {
  if (etat_ == Etat::Corps) requete_.corps.reserve(static_cast<std::size_t>(requete_.longueur_contenu));
}

RequeteHttp LecteurRequeteHttp::tete() const {
  RequeteHttp tete;
  tete.methode = requete_.methode;
  tete.chemin = requete_.chemin;
  tete.requete = requete_.requete;
  tete.jeton = requete_.jeton;
  tete.longueur_contenu = requete_.longueur_contenu;
  tete.accepte_gzip = requete_.accepte_gzip;
  tete.refus_cadrage = requete_.refus_cadrage;
  return tete;
}

std::size_t LecteurRequeteHttp::corps_manquant() const {
  // Only a 413 has a nonzero length here, the bytes its sender has yet to send.
  if (etat_ == Etat::Refus) return static_cast<std::size_t>(requete_.longueur_contenu - corps_ecarte_);
  if (etat_ != Etat::Corps && etat_ != Etat::Incomplete) return 0;
  return static_cast<std::size_t>(requete_.longueur_contenu - requete_.corps.size());
}

bool LecteurRequeteHttp::lire_tete(std::string_view tete) {
  const std::string texte = utf8_avec_remplacement(tete);
  std::vector<std::string> lignes;
  std::size_t debut = 0;
  // Lines are split on "\n" with a trailing "\r" dropped, so bare-LF heads parse too. The final
  // "\r\n\r\n" yields empty lines, and the loop always yields at least one line for `front`.
  while (debut <= texte.size()) {
    std::size_t fin = texte.find('\n', debut);
    if (fin == std::string::npos) fin = texte.size();
    std::string ligne = texte.substr(debut, fin - debut);
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    lignes.push_back(std::move(ligne));
    debut = fin + 1;
  }
  const std::vector<std::string> premiere = mots(lignes.front());
  // A request line of fewer than two words makes `recevoir` give up with `Abandon`.
  if (premiere.size() < 2) return false;
  requete_.methode = premiere[0];
  const std::string& cible = premiere[1];
  const std::size_t interrogation = cible.find('?');
  // Only the path is decoded here. The query stays raw so `parametre_requete` can decode each
  // value after splitting on "&" and "=".
  requete_.chemin = decoder_pourcent(std::string_view(cible).substr(0, interrogation));
  requete_.requete = interrogation == std::string::npos ? std::string() : cible.substr(interrogation + 1);

  // Headers that may come several times, their values joined by "," as one list.
  const auto joindre = [](std::optional<std::string>& liste, const std::string& valeur) {
    if (liste) liste->append(",").append(valeur);
    else liste = valeur;
  };
  std::string codages;
  std::optional<std::string> longueurs, codages_transfert;
  // A folded line, or white space before a colon: a field that some readers take as its own and
  // others as part of another, so that the head would mean two things.
  const auto blanc = [](char c) { return c == ' ' || c == '\t'; };
  // An ambiguous line does not stop parsing; it only forces a 400 below, ahead of any other
  // framing rule.
  bool ligne_ambigue = false;
  for (std::size_t i = 1; i < lignes.size(); ++i) {
    const std::string& ligne = lignes[i];
    const std::size_t deux_points = ligne.find(':');
    if ((!ligne.empty() && blanc(ligne.front())) ||
        (deux_points != std::string::npos && deux_points > 0 && blanc(ligne[deux_points - 1]))) {
      ligne_ambigue = true;
    }
    // Lines without a colon, the trailing empty ones included, carry no field.
    if (deux_points == std::string::npos) continue;
    const std::string nom = minuscules_ascii(rogner_blancs(std::string_view(ligne).substr(0, deux_points)));
    const std::string valeur = rogner_blancs(std::string_view(ligne).substr(deux_points + 1));
    if (nom == "authorization") {
      // Only "Bearer " or "bearer " is taken. A later such header replaces an earlier token, and
      // the others leave it unchanged.
      if (valeur.size() > 6 && (valeur.rfind("Bearer ", 0) == 0 || valeur.rfind("bearer ", 0) == 0)) {
        requete_.jeton = rogner_blancs(std::string_view(valeur).substr(7));
      }
    } else if (nom == "content-length") {
      // Repeats are joined so `lire_longueur_contenu` can compare them: "5" and "5" give 5, while
      // "5" and "6" give a 400.
      joindre(longueurs, valeur);
    } else if (nom == "transfer-encoding") {
      joindre(codages_transfert, valeur);
    } else if (nom == "accept-encoding") {
      codages.append(codages.empty() ? "" : ",").append(valeur);
    }
  }
  requete_.accepte_gzip = accepte_codage_gzip(codages);
  // The body is framed by its length alone; without one, there is none.
  if (ligne_ambigue) {
    requete_.refus_cadrage = 400;
  } else if (codages_transfert) {
    requete_.refus_cadrage = refus_codage_transfert(*codages_transfert, longueurs.has_value());
  } else if (longueurs) {
    const std::optional<std::uint64_t> longueur = lire_longueur_contenu(*longueurs);
    if (!longueur) {
      requete_.refus_cadrage = 400;
    } else {
      requete_.longueur_contenu = *longueur;
      // On a 413 the length stays recorded, so the refused body can be drained.
      if (*longueur > CORPS_MAX_HTTP) requete_.refus_cadrage = 413;
    }
  }
  // True even when the framing is refused; `recevoir` reads `refus_cadrage` to choose `Refus`.
  return true;
}

bool accepte_codage_gzip(std::string_view valeurs) {
  std::optional<bool> gzip, etoile;
  std::size_t debut = 0;
  while (debut <= valeurs.size()) {
    std::size_t fin = valeurs.find(',', debut);
    if (fin == std::string_view::npos) fin = valeurs.size();
    const std::string_view element = valeurs.substr(debut, fin - debut);
    debut = fin + 1;
    const std::size_t point_virgule = element.find(';');
    const std::string codage = minuscules_ascii(rogner_blancs(element.substr(0, point_virgule)));
    // The weight "q=..." (0 to 1, three decimals at most); absent means 1.
    bool accepte = true;
    for (std::size_t p = point_virgule; p != std::string_view::npos;) {
      const std::size_t suivant = element.find(';', p + 1);
      const std::string parametre =
          minuscules_ascii(rogner_blancs(element.substr(p + 1, suivant == std::string_view::npos ? std::string_view::npos : suivant - p - 1)));
      if (parametre.rfind("q=", 0) == 0) {
        const std::string poids = rogner_blancs(std::string_view(parametre).substr(2));
        // A weight is accepted unless it is made only of "0" and "."; "0.5" accepts, "0.000"
        // refuses.
        accepte = poids.find_first_not_of("0.") != std::string::npos;  // "0", "0.0", "0.000" refuse
      }
      p = suivant;
    }
    // Named several times, gzip is allowed if any mention allows it: "gzip;q=0, gzip" gives true.
    if (codage == "gzip" || codage == "x-gzip") gzip = gzip.value_or(false) || accepte;
    else if (codage == "*") etoile = accepte;
  }
  // Naming gzip overrides "*": "gzip;q=0, *" gives false.
  if (gzip) return *gzip;
  return etoile.value_or(false);
}

namespace {

// Digits alone (no sign), within 64 bits.
std::optional<std::uint64_t> nombre_decimal(std::string_view valeur) {
  if (valeur.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : valeur) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t chiffre = static_cast<std::uint64_t>(c - '0');
    // This keeps n*10+chiffre within UINT64_MAX before computing it.
    if (n > (UINT64_MAX - chiffre) / 10) return std::nullopt;  // too large for 64 bits
    n = n * 10 + chiffre;
  }
  return n;
}

}  // namespace

std::optional<std::uint64_t> lire_longueur_contenu(std::string_view valeurs) {
  std::optional<std::uint64_t> longueur;
  std::size_t debut = 0;
  while (true) {
    const std::size_t fin = valeurs.find(',', debut);
    const std::string element =
        rogner_blancs(valeurs.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
    const std::optional<std::uint64_t> n = nombre_decimal(element);
    // Every element must be a number equal to the first, so "5," (an empty element) and "5,6" both
    // give nothing.
    if (!n || (longueur && *longueur != *n)) return std::nullopt;
    longueur = n;
    if (fin == std::string_view::npos) break;
    debut = fin + 1;
  }
  return longueur;
}

int refus_codage_transfert(std::string_view valeurs, bool longueur_annoncee) {
  // A transfer coding beside a length is always 400, whatever the coding.
  if (longueur_annoncee) return 400;
  const std::size_t virgule = valeurs.rfind(',');
  // Only the last coding counts: "gzip, chunked" gives 411, "chunked, gzip" gives 400.
  const std::string derniere = minuscules_ascii(rogner_blancs(valeurs.substr(virgule == std::string_view::npos ? 0 : virgule + 1)));
  return derniere == "chunked" ? 411 : 400;
}

std::string decoder_pourcent(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    // Two characters must follow the "%", so a trailing "%4" stays as it is. "+" becomes a space
    // in paths as well as in query values.
    if (c == '%' && i + 2 < texte.size()) {
      const int fort = valeur_chiffre_hexa(texte[i + 1]), faible = valeur_chiffre_hexa(texte[i + 2]);
      if (fort >= 0 && faible >= 0) {
        octets.push_back(static_cast<char>(fort * 16 + faible));
        i += 2;
        continue;
      }
    }
    octets.push_back(c == '+' ? ' ' : c);
  }
  return utf8_avec_remplacement(octets);
}

std::string parametre_requete(std::string_view requete, std::string_view nom) {
  std::size_t debut = 0;
  while (debut <= requete.size()) {
    std::size_t fin = requete.find('&', debut);
    if (fin == std::string_view::npos) fin = requete.size();
    const std::string_view morceau = requete.substr(debut, fin - debut);
    const std::size_t egal = morceau.find('=');
    // The name is compared undecoded, pieces without "=" are skipped, and the first match wins.
    if (egal != std::string_view::npos && morceau.substr(0, egal) == nom) {
      return decoder_pourcent(morceau.substr(egal + 1));
    }
    debut = fin + 1;
  }
  return {};
}

ReponseHttp reponse_json(int statut, const nlohmann::json& valeur) {
  // No content encoding and no Vary line: JSON replies are never compressed here.
  return {statut, "application/json; charset=utf-8", json_compact(valeur), {}, false};
}

ReponseHttp reponse_texte(int statut, std::string type_contenu, std::string corps) {
  return {statut, std::move(type_contenu), std::move(corps), {}, false};
}

ReponseHttp reponse_erreur(int statut, std::string_view message) {
  return reponse_json(statut, nlohmann::json{{"ok", false}, {"erreur", message}});
}

std::string tete_reponse_http(int statut, std::string_view type_contenu, std::size_t longueur) {
  std::string tete = "HTTP/1.1 " + std::to_string(statut) + " ";
  tete.append(raison(statut));
  tete.append("\r\nContent-Type: ").append(type_contenu);
  tete.append("\r\nContent-Length: ").append(std::to_string(longueur));
  tete.append(
      "\r\nAccess-Control-Allow-Origin: *"
      "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
      "\r\nAccess-Control-Allow-Headers: Content-Type, Authorization"
      "\r\nCache-Control: no-store"
      "\r\nConnection: close\r\n\r\n");
  return tete;
}

std::string tete_reponse_http(const ReponseHttp& reponse) {
  std::string tete = tete_reponse_http(reponse.statut, reponse.type_contenu, reponse.octets_corps().size());
  std::string supplement;
  if (!reponse.codage_contenu.empty()) supplement.append("Content-Encoding: ").append(reponse.codage_contenu).append("\r\n");
  if (reponse.varie_selon_codage) supplement.append("Vary: Accept-Encoding\r\n");
  // Inserted before the final "\r\n", so the extra lines stay inside the head, before the blank
  // line that ends it.
  tete.insert(tete.size() - 2, supplement);
  return tete;
}

}  // namespace kestro
