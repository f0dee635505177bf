// Presenting an invitation code, following a join request, and reconnecting with a secret.
#include <algorithm>

#include "commun/jeton_aleatoire.h"
#include "commun/texte_utf8.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/tentatives_wifi.h"
#include "lan/texte_wifi.h"

namespace kestro {

namespace {

// Requests one code may have waiting at once, each from its own device: enough for the owner to
// see a stranger beside the member, too few to flood the owner's screen.
constexpr std::size_t DEMANDES_EN_ATTENTE_PAR_CODE_MAX = 4;

}  // namespace

ReponseHttp route_rejoindre(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair) {
  const Json corps = lire_corps_json(requete.corps);
  // The code is trimmed, so spaces around a typed code still match.
  const std::string code = rogner_blancs(texte_json(corps, "code"));
  const std::string appareil = libelle_appareil(corps);

  std::lock_guard verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const std::uint64_t maintenant = etat.maintenant();
  // Before the code is compared: while this address must wait, the right code is refused too.
  if (auto attente = refus_essai_code(etat, adresse_pair, maintenant)) return reponse_erreur(400, *attente);

  Json* invitation = premier_par_texte(etat.invitations, "code", code);
  if (!invitation) {
    // Only an unknown code counts as a wrong try. A known code that is used, cancelled or expired
    // is refused without being counted.
    noter_code_faux(etat, adresse_pair, maintenant);
    return reponse_erreur(404, "Code d'invitation introuvable sur l'appareil maître.");
  }
  const std::string statut = texte_json(*invitation, "statut");
  if (statut == "consommee") return reponse_erreur(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return reponse_erreur(400, "Cette invitation a été annulée.");
  const auto expire = entier_json(*invitation, "expire_le_ms");
  // A missing or zero expiry means the invitation never expires. Once past its expiry, it is
  // marked "expiree" and flagged as changed.
  if (expire && *expire != 0 && *expire < maintenant) {
    (*invitation)["statut"] = "expiree";
    etat.invitations_modifiees = true;
    return reponse_erreur(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }

  const std::string collaborateur_id = texte_json(*invitation, "collaborateur_id");
  // The account is the first one matching either the invitation's account id or its identifier
  // compared lower-cased.
  const std::string identifiant_invite = minuscules_unicode(texte_json(*invitation, "identifiant"));
  const Json* compte = nullptr;
  for (const Json& c : etat.comptes) {
    const auto id = texte_json_present(c, "id");
    if ((id && *id == collaborateur_id) || minuscules_unicode(texte_json(c, "identifiant")) == identifiant_invite) {
      compte = &c;
      break;
    }
  }
  if (!compte) return reponse_erreur(404, "Compte collaborateur associé introuvable.");
  if (!vrai_json(*compte, "actif")) return reponse_erreur(403, "Ce compte collaborateur a été révoqué.");

  // Express applies if either the invitation or the account asks for it; that path waits for the
  // owner's approval.
  const bool rapide = vrai_json(*invitation, "express") || vrai_json(*compte, "express_wifi");
  // The express path's request id is drawn before anything changes, so a failed draw leaves the
  // state as it was.
  std::optional<std::string> jeton_demande;
  if (rapide) {
    jeton_demande = jeton_aleatoire_hex();
    if (!jeton_demande) return reponse_erreur(500, MESSAGE_ALEA_INDISPONIBLE);
  }
  (*invitation)["statut"] = "reservee";
  etat.invitations_modifiees = true;

  // Without express, the reply gives the salt and password flags the phone needs to sign in
  // through route_connexion, which can then mark the code "consommee".
  if (!rapide) {
    const auto premier = compte->find("premier_acces");
    return reponse_json(200, Json{{"ok", true},
                                  {"identifiant", texte_json(*compte, "identifiant")},
                                  {"nom_complet", texte_json(*compte, "nom_complet")},
                                  {"role", texte_json(*compte, "role", "operateur")},
                                  {"premier_acces", premier != compte->end() && premier->is_boolean() &&
                                                        premier->get<bool>()},
                                  {"a_mot_de_passe", !texte_json(*compte, "mot_de_passe_hash_hex").empty()},
                                  {"sel_hex", texte_json(*compte, "sel_hex")}});
  }

  // The request id uses the first 16 characters of the random token after "dem-".
  std::string demande_id = "dem-" + jeton_demande->substr(0, 16);
  // The same device (same label, same address) presenting the code again keeps its request;
  // another device opens its own, so that the owner sees both and can refuse a stranger.
  Json* en_attente = nullptr;
  std::size_t en_attente_sur_ce_code = 0;
  for (Json& d : etat.demandes) {
    const auto c = texte_json_present(d, "code");
    if (!c || *c != code || texte_json(d, "statut") != "en_attente") continue;
    // Only recent waiting requests count toward the per-code cap, even though older waiting ones
    // can still be matched below.
    if (demande_en_attente_recente(d, maintenant)) ++en_attente_sur_ce_code;
    const auto id = texte_json_present(d, "id");
    const auto adresse = id ? etat.adresses_demandes.find(*id) : etat.adresses_demandes.end();
    // The same device means the same label and the same address, as recorded in adresses_demandes;
    // the first such request wins.
    if (!en_attente && texte_json(d, "device_label") == appareil && adresse != etat.adresses_demandes.end() &&
        adresse->second == adresse_pair) {
      en_attente = &d;
    }
  }
  Json reponse{{"ok", true},
               {"attente_approbation", true},
               {"identifiant", texte_json(*compte, "identifiant")},
               {"nom_complet", texte_json(*compte, "nom_complet")},
               {"role", texte_json(*compte, "role", "operateur")},
               {"structure_nom", nom_structure_wifi(etat.structure)}};
  // A returning device gets its existing request back before the cap is checked, so it is never
  // refused with 429.
  if (en_attente) {
    demande_id = texte_json(*en_attente, "id");
    reponse["demande_id"] = demande_id;
    return reponse_json(200, reponse);
  }
  // For example, four recent waiting requests from other devices give 429 to a fifth device.
  if (en_attente_sur_ce_code >= DEMANDES_EN_ATTENTE_PAR_CODE_MAX) {
    return reponse_erreur(429, "Trop de demandes en attente pour cette invitation : le propriétaire doit d'abord y répondre.");
  }
  reponse["demande_id"] = demande_id;
  // The reply is built before the request record is stored.
  ReponseHttp http = reponse_json(200, reponse);
  etat.demandes.push_back(Json{{"id", demande_id},
                               {"code", code},
                               {"collaborateur_id", texte_json(*compte, "id")},
                               {"identifiant", texte_json(*compte, "identifiant")},
                               {"nom_complet", texte_json(*compte, "nom_complet")},
                               {"role", texte_json(*compte, "role", "operateur")},
                               {"device_label", appareil},
                               {"statut", "en_attente"},
                               {"cree_le_ms", maintenant}});
  // The peer's address is kept apart from the request record, in adresses_demandes, keyed by
  // request id.
  etat.adresses_demandes[demande_id] = adresse_pair;
  return http;
}

ReponseHttp route_statut_demande(WifiRuntime& runtime, const RequeteHttp& requete) {
  const std::string demande_id = rogner_blancs(parametre_requete(requete.requete, "demande_id"));
  std::lock_guard verrou(runtime.verrou);
  const EtatPartageWifi& etat = runtime.etat_partage;
  // An unknown id gets the same 404 as a request in an unexpected state.
  const Json* demande = premier_par_texte(etat.demandes, "id", demande_id);
  static constexpr std::string_view expiree = "Demande expirée : saisissez à nouveau un code à 6 chiffres.";
  if (!demande) return reponse_erreur(404, expiree);
  // A request without a status is treated as waiting.
  const std::string statut = texte_json(*demande, "statut", "en_attente");
  if (statut == "en_attente") return reponse_json(200, Json{{"ok", true}, {"statut", "en_attente"}});
  if (statut == "refusee") {
    return reponse_json(200, Json{{"ok", false},
                                  {"statut", "refusee"},
                                  {"erreur", "Le patron a refusé cette demande : rapprochez-vous de lui si besoin."}});
  }
  if (statut != "acceptee") return reponse_erreur(404, expiree);
  // The account is checked on every poll, so an accepted request whose account was later
  // deactivated gets 403 instead of the session.
  const Json* compte = premier_par_texte(etat.comptes, "id", texte_json(*demande, "collaborateur_id"));
  if (!compte || !vrai_json(*compte, "actif")) return reponse_erreur(403, "Ce compte a été retiré par le patron.");
  // Hands over the session token and the reconnect secret stored on the accepted request.
  return reponse_json(200, Json{{"ok", true},
                                {"statut", "acceptee"},
                                {"token", texte_json(*demande, "token")},
                                {"reconnect_secret", texte_json(*demande, "reconnect_secret")},
                                {"compte", vue_publique_compte(*compte)},
                                {"structure", etat.structure},
                                {"revision", etat.revision}});
}

ReponseHttp route_reconnexion(WifiRuntime& runtime, const RequeteHttp& requete) {
  const Json corps = lire_corps_json(requete.corps);
  const std::string identifiant = minuscules_unicode(rogner_blancs(texte_json(corps, "identifiant")));
  const std::string secret = rogner_blancs(texte_json(corps, "reconnect_secret"));
  const std::string appareil = libelle_appareil(corps);

  std::unique_lock verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  // Every refusal here is a 401 marked "revoque". "compte_retire" is added only when the account
  // exists but is inactive.
  const auto refus = [](std::string_view message, bool compte_retire = false) {
    Json corps{{"ok", false}, {"revoque", true}, {"erreur", message}};
    if (compte_retire) corps["compte_retire"] = true;
    return reponse_json(401, corps);
  };
  const Json* compte = nullptr;
  // The first account whose lower-cased identifier matches is the one checked.
  for (const Json& c : etat.comptes) {
    if (minuscules_unicode(texte_json(c, "identifiant")) == identifiant) {
      compte = &c;
      break;
    }
  }
  static constexpr std::string_view revoque_patron =
      "Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si besoin.";
  if (!compte) return refus(revoque_patron);
  if (!vrai_json(*compte, "actif")) return refus(revoque_patron, true);
  const std::string secret_compte = texte_json(*compte, "reconnect_secret");
  // An account without a stored secret never reconnects, whatever the client sends.
  if (secret_compte.empty() || !egal_temps_constant(secret_compte, secret)) {
    return refus("Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.");
  }
  std::optional<Json> session = nouvelle_session_wifi(*compte, appareil, etat.maintenant());
  if (!session) return reponse_erreur(500, MESSAGE_ALEA_INDISPONIBLE);
  // Ties the new session to the secret in use, which authentifier_session later checks through
  // secret_session_perime.
  noter_secret_session(*session, secret_compte);
  // The reply is built before the session is moved into the list.
  ReponseHttp http = reponse_json(200, Json{{"ok", true},
                                            {"token", (*session)["token"]},
                                            {"compte", vue_publique_compte(*compte)},
                                            {"structure", etat.structure},
                                            {"revision", etat.revision}});
  etat.sessions.push_back(std::move(*session));
  // The new session is saved before the answer is returned.
  sauvegarder_etat_wifi(runtime, verrou);
  return http;
}

}  // namespace kestro
