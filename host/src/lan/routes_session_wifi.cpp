// Information, salt, sign-in, sign-out and the session check of the protected routes.

#include <algorithm>

#include "commun/jeton_aleatoire.h"
#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/tentatives_wifi.h"
#include "lan/texte_wifi.h"

namespace kestro {

namespace {

// First account whose identifier, lower-cased, equals the key.
Json* compte_par_identifiant(Json& comptes, const std::string& cle) {
  // Linear scan in list order; with two accounts differing only in case, the first one wins.
  for (Json& compte : comptes) {
    if (minuscules_unicode(texte_json(compte, "identifiant")) == cle) return &compte;
  }
  return nullptr;
}

std::string cle_tentatives(const Json& compte) {
  // Wrong tries are counted per account, keyed by its id and lower-cased identifier joined by a
  // newline.
  return texte_json(compte, "id") + "\n" + minuscules_unicode(texte_json(compte, "identifiant"));
}

}  // namespace

Json lire_corps_json(std::string_view corps) {
  Json valeur = json_lire(corps);
  // A body that is not valid JSON becomes an empty object, so every field read from it comes back
  // missing.
  if (valeur.is_discarded()) return Json::object();
  return valeur;
}

Json vue_publique_compte(const Json& compte) {
  // A non-object is returned unchanged; otherwise a copy without the salt, the hashes and the
  // reconnect secret.
  if (!compte.is_object()) return compte;
  Json vue = compte;
  for (const char* secret : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "reconnect_secret"}) vue.erase(secret);
  return vue;
}

std::string nom_structure_wifi(const Json& structure) {
  return texte_json(structure, "nomOrganisme", "Mon Entreprise");
}

std::string libelle_appareil(const Json& corps) {
  // The device label is cut to 80 characters, with a default when none is sent.
  return premiers_caracteres(texte_json(corps, "device_label", "Appareil collaborateur"), 80);
}

std::optional<Json> nouvelle_session_wifi(const Json& compte, const std::string& device_label,
                                         std::uint64_t maintenant) {
  const std::optional<std::string> token = jeton_aleatoire_hex();
  // When no random token can be drawn, the session is not created and callers answer 500.
  if (!token) return std::nullopt;
  // For example, a session made at time T ends at T + 86400000 ms, 24 hours later, and starts with
  // its last activity set to T.
  return Json{{"token", *token},
              {"compte_id", texte_json(compte, "id")},
              {"identifiant", texte_json(compte, "identifiant")},
              {"nom_complet", texte_json(compte, "nom_complet")},
              {"role", texte_json(compte, "role", "operateur")},
              {"device_label", device_label},
              {"cree_le_ms", maintenant},
              {"derniere_activite_ms", maintenant},
              {"expire_le_ms", maintenant + 86400000},
              {"revoquee", false}};
}

std::optional<std::string_view> refus_sans_jeton(const std::optional<std::string>& jeton) {
  if (!jeton || jeton->empty()) return "Jeton de session manquant.";
  return std::nullopt;
}

ResultatAuthentification authentifier_session(EtatPartageWifi& etat, const std::optional<std::string>& jeton,
                                              TraceSession trace) {
  ResultatAuthentification r;
  // A missing or empty token is refused before any session is searched.
  if (const auto refus = refus_sans_jeton(jeton)) {
    r.message = std::string(*refus);
    return r;
  }
  // With TraceSession::Rien, nothing is ever written to the session: neither an ending nor
  // activity.
  const bool noter_fin = trace != TraceSession::Rien;
  Json* session = nullptr;
  std::size_t position = 0;
  for (std::size_t i = 0; i < etat.sessions.size(); ++i) {
    const auto token = texte_json_present(etat.sessions[i], "token");
    // The token is compared in constant time with each session in turn until one matches.
    if (token && egal_temps_constant(*token, *jeton)) {
      session = &etat.sessions[i];
      position = i;
      break;
    }
  }
  if (!session) {
    r.message = "Session inconnue ou expirée.";
    return r;
  }
  const Json* compte = premier_par_texte(etat.comptes, "id", texte_json(*session, "compte_id"));
  // Set before the other checks, so any refusal after a session was found can tell the phone that
  // its account was removed.
  r.compte_retire = compte && !vrai_json(*compte, "actif");
  // An already revoked session is refused without being written again.
  if (vrai_json(*session, "revoquee")) {
    r.message = "Session révoquée par le Propriétaire.";
    return r;
  }
  const std::uint64_t maintenant = etat.maintenant();
  // A session without an expiry reads as 0, so it counts as expired.
  if (entier_json(*session, "expire_le_ms").value_or(0) < maintenant) {
    if (noter_fin) (*session)["revoquee"] = true;
    r.message = "Session expirée (durée maximale de 24 heures atteinte).";
    return r;
  }
  const auto activite = entier_json(*session, "derniere_activite_ms");
  // No recorded activity counts as idle since time 0. Activity in the future counts as 0 idle. For
  // example, last activity 1000 and now 301001 give 300001, just past the five-minute limit.
  const std::uint64_t inactif = !activite ? maintenant : (*activite > maintenant ? 0 : maintenant - *activite);
  if (inactif > 300000) {
    if (noter_fin) (*session)["revoquee"] = true;
    r.message = "Session expirée après 5 minutes d'inactivité.";
    return r;
  }
  // A session whose account is gone is refused but not marked revoked.
  if (!compte) {
    r.message = "Compte collaborateur introuvable.";
    return r;
  }
  if (!vrai_json(*compte, "actif")) {
    if (noter_fin) (*session)["revoquee"] = true;
    r.message = "Ce compte a été révoqué par le Propriétaire.";
    return r;
  }
  if (secret_session_perime(*session, *compte)) {
    if (noter_fin) (*session)["revoquee"] = true;
    r.message = "Session révoquée par le Propriétaire.";
    return r;
  }
  // Only Usage pushes back the inactivity deadline; FinSeule writes only the endings above.
  if (trace == TraceSession::Usage) (*session)["derniere_activite_ms"] = maintenant;
  r.ok = true;
  r.position = position;
  // The result carries a copy of the account as it stood at the check.
  r.compte = *compte;
  return r;
}

ReponseHttp refus_session(const ResultatAuthentification& auth) {
  Json corps{{"ok", false}, {"erreur", auth.message}};
  if (auth.compte_retire) corps["compte_retire"] = true;
  return reponse_json(401, corps);
}

std::optional<ReponseHttp> refus_session_sur_la_tete(WifiRuntime& runtime, const RequeteHttp& tete) {
  std::lock_guard verrou(runtime.verrou);
  // A GET checks the session and can record its end but not new activity; a HEAD changes nothing.
  const TraceSession trace = tete.methode == "HEAD" ? TraceSession::Rien : TraceSession::FinSeule;
  const ResultatAuthentification auth = authentifier_session(runtime.etat_partage, tete.jeton, trace);
  if (!auth.ok) return refus_session(auth);
  return std::nullopt;
}

bool session_ouverte(WifiRuntime& runtime, const std::optional<std::string>& jeton) {
  std::lock_guard verrou(runtime.verrou);
  // A read-only check that never writes to the session.
  return authentifier_session(runtime.etat_partage, jeton, TraceSession::Rien).ok;
}

ReponseHttp route_info(WifiRuntime& runtime) {
  std::lock_guard verrou(runtime.verrou);
  const EtatPartageWifi& etat = runtime.etat_partage;
  return reponse_json(200, Json{{"mode_principal", true},
                                {"app_nom", etat.app_nom},
                                {"app_version", etat.app_version},
                                {"structure_nom", nom_structure_wifi(etat.structure)},
                                {"revision", etat.revision}});
}

ReponseHttp route_sel(WifiRuntime& runtime, const RequeteHttp& requete) {
  const std::string cle = minuscules_unicode(rogner_blancs(parametre_requete(requete.requete, "identifiant")));
  std::lock_guard verrou(runtime.verrou);
  const Json* compte = compte_par_identifiant(runtime.etat_partage.comptes, cle);
  // No wrong-try counting here, unlike route_connexion.
  if (!compte) return reponse_erreur(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  if (!vrai_json(*compte, "actif")) return reponse_erreur(403, "Ce compte a été révoqué par le Propriétaire.");
  const auto premier = compte->find("premier_acces");
  return reponse_json(200, Json{{"ok", true},
                                {"sel_hex", texte_json(*compte, "sel_hex")},
                                {"a_mot_de_passe", !texte_json(*compte, "mot_de_passe_hash_hex").empty()},
                                {"premier_acces", premier != compte->end() && premier->is_boolean() &&
                                                      premier->get<bool>()}});
}

ReponseHttp route_connexion(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair) {
  const Json corps = lire_corps_json(requete.corps);
  const std::string identifiant = minuscules_unicode(rogner_blancs(texte_json(corps, "identifiant")));
  const std::string pin = texte_json(corps, "pin_hash_hex");
  const std::string mot_de_passe = texte_json(corps, "mot_de_passe_hash_hex");
  const std::string code_invite = rogner_blancs(texte_json(corps, "code_invite"));
  const std::string nouveau_sel = texte_json(corps, "nouveau_sel_hex");
  const std::string nouveau_pin = texte_json(corps, "nouveau_pin_hash_hex");
  const std::string nouveau_mdp = texte_json(corps, "nouveau_mdp_hash_hex");
  const std::string appareil = libelle_appareil(corps);

  std::unique_lock verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const std::uint64_t maintenant = etat.maintenant();
  Json* compte = compte_par_identifiant(etat.comptes, identifiant);
  // An unknown identifier gets 401 without counting a wrong try, because the tries are keyed per
  // account.
  if (!compte) return reponse_erreur(401, "Identifiant introuvable sur l'appareil maître.");
  if (!vrai_json(*compte, "actif")) return reponse_erreur(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");

  const std::string cle = cle_tentatives(*compte);
  // The lockout is checked before the PIN is compared.
  if (auto refus = refus_essai_pin(etat, adresse_pair, cle, maintenant)) return reponse_erreur(401, *refus);
  // An empty PIN never matches, even against an empty stored hash.
  if (pin.empty() || !egal_temps_constant(pin, texte_json(*compte, "pin_hash_hex"))) {
    noter_pin_faux(etat, adresse_pair, cle, maintenant);
    return reponse_erreur(401, "Code PIN incorrect.");
  }
  const std::string mdp_compte = texte_json(*compte, "mot_de_passe_hash_hex");
  // A password is required only when the account has one stored. Either a wrong PIN or a wrong
  // password counts as a wrong try.
  if (!mdp_compte.empty() && !egal_temps_constant(mot_de_passe, mdp_compte)) {
    noter_pin_faux(etat, adresse_pair, cle, maintenant);
    return reponse_erreur(401, "Mot de passe incorrect.");
  }
  noter_pin_juste(etat, adresse_pair, cle);
  const bool premier_acces = vrai_json(*compte, "premier_acces");
  // First access needs all three new values, a salt, a PIN and a password, or nothing is changed.
  if (premier_acces && (nouveau_sel.empty() || nouveau_pin.empty() || nouveau_mdp.empty())) {
    return reponse_erreur(400,
                          "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) "
                          "et votre nouveau PIN à 6 chiffres.");
  }

  // Everything the sign-in changes is built first, then put in place.
  Json compte_apres = *compte;
  if (premier_acces) {
    compte_apres["sel_hex"] = nouveau_sel;
    compte_apres["pin_hash_hex"] = nouveau_pin;
    compte_apres["mot_de_passe_hash_hex"] = nouveau_mdp;
    compte_apres["premier_acces"] = false;
  }
  // The session is built from the updated account, and no state is touched until it exists, so a
  // failed random draw leaves the account unchanged.
  std::optional<Json> session = nouvelle_session_wifi(compte_apres, appareil, maintenant);
  if (!session) return reponse_erreur(500, MESSAGE_ALEA_INDISPONIBLE);
  const std::string token = texte_json(*session, "token");
  Json reponse{{"ok", true},
               {"token", token},
               {"compte", vue_publique_compte(compte_apres)},
               {"structure", etat.structure},
               {"revision", etat.revision}};
  ReponseHttp http = reponse_json(200, reponse);

  if (premier_acces) {
    *compte = std::move(compte_apres);
    etat.comptes_modifies = true;
  }
  // Consumes the invitation named by the code the client sent, if one matches.
  if (!code_invite.empty() && marquer_invitations(etat.invitations, code_invite, "consommee")) {
    etat.invitations_modifiees = true;
  }
  etat.sessions.push_back(std::move(*session));
  sauvegarder_etat_wifi(runtime, verrou);
  return http;
}

// A logout that ends no session changes nothing, so it writes nothing either (without a token, it
// does not even take the lock): however many of them come, the state's saves and the routes that
// change it do not wait behind them.
ReponseHttp route_deconnexion(WifiRuntime& runtime, const RequeteHttp& requete) {
  const ReponseHttp reponse = reponse_json(200, Json{{"ok", true}});
  // Always 200, even when no session ended.
  if (!requete.jeton || requete.jeton->empty()) return reponse;
  std::unique_lock verrou(runtime.verrou);
  bool terminee = false;
  // The loop does not stop at the first match: every live session with this token is revoked.
  for (Json& session : runtime.etat_partage.sessions) {
    const auto token = texte_json_present(session, "token");
    if (!token || token->empty() || !egal_temps_constant(*token, *requete.jeton) || vrai_json(session, "revoquee")) {
      continue;
    }
    session["revoquee"] = true;
    terminee = true;
  }
  // The state is saved only when a session actually ended.
  if (terminee) sauvegarder_etat_wifi(runtime, verrou);
  return reponse;
}

}  // namespace kestro
