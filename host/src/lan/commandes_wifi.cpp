#include "lan/commandes_wifi.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>

#include "commun/jeton_aleatoire.h"
#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/accueil_wifi.h"
#include "lan/decouverte_wifi.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/prise_wifi.h"
#include "lan/relais_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/snapshot_wifi.h"
#include "lan/texte_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro {

namespace {

// The ports a staff device's relay reaches are those the server tries first: one range for both.
constexpr std::uint16_t PORT_PAR_DEFAUT = PORT_SERVEUR_EQUIPE;
constexpr unsigned PORTS_ESSAYES_APRES_LE_PREMIER = DERNIER_PORT_SERVEUR_EQUIPE - PORT_SERVEUR_EQUIPE;

// Takes a snapshot in; the first that parses, with the start or with a later push, also reads
// the state file back (once per process: later starts keep what memory holds, which is newer).
// Until then no save writes the file, so the read-back must not wait for a start that may never
// bring a readable snapshot. Caller holds the lock; the collaborator changes still being saved
// settle first, since the tables are rebuilt under them.
PriseSnapshot prendre_snapshot(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou, Json& snapshot,
                               std::map<std::string, IndexTable>& index_perimes) {
  regler_changements_non_sauves(runtime, verrou);
  const PriseSnapshot prise = appliquer_snapshot_wifi(runtime.etat_partage, snapshot);
  index_perimes.swap(runtime.etat_partage.index_perimes);
  if (!runtime.etat_partage.etat_fichier_recharge) recharger_etat_wifi(runtime, runtime.etat_partage);
  return prise;
}

// Joins the threads of an earlier start (they end within their poll periods once stopped).
void joindre_fils_precedents(WifiRuntime& runtime) {
  std::lock_guard verrou(runtime.verrou_fils);
  if (runtime.fil_acceptation.joinable()) runtime.fil_acceptation.join();
  if (runtime.fil_decouverte.joinable()) runtime.fil_decouverte.join();
}

struct EcouteOuverte {
  Prise prise;
  std::string erreur;
};

EcouteOuverte lier_ecoute(const std::string& adresse, std::uint16_t port) {
  Prise prise(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!prise.valide()) return {{}, texte_erreur_systeme(errno)};
  const int oui = 1;
  ::setsockopt(prise.fd(), SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  const sockaddr_in a = adresse_ipv4(adresse, port);
  // A long listen queue: while many devices open and drop connections, a phone's connection
  // waits its turn there rather than being turned away (its device would try again only 1 s later).
  if (::bind(prise.fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(prise.fd(), SOMAXCONN) != 0) {
    return {{}, texte_erreur_systeme(errno)};
  }
  return {std::move(prise), {}};
}

}  // namespace

std::shared_ptr<WifiRuntime> creer_wifi_runtime() { return std::make_shared<WifiRuntime>(); }

void arreter_serveur_wifi(WifiRuntime& runtime) { runtime.en_marche.exchange(false); }

ResultatCommande demarrer_serveur_wifi(const std::shared_ptr<WifiRuntime>& runtime, std::uint16_t port,
                                       const std::string& snapshot_json) {
  // Declared before the lock: what the snapshot replaces is freed after the lock is released.
  Json snapshot = json_lire(snapshot_json);
  std::map<std::string, IndexTable> index_perimes;
  // Refused before anything changes: the server is neither fed nor started.
  if (std::string refus = refus_identifiant_paquet(snapshot); !refus.empty()) return ResultatCommande::echec(refus);
  if (!snapshot.is_discarded()) {
    std::unique_lock verrou(runtime->verrou);
    prendre_snapshot(*runtime, verrou, snapshot, index_perimes);
  }
  if (runtime->en_marche.load()) {
    std::lock_guard verrou(runtime->verrou);
    return ResultatCommande::valeur(etat_serveur_json(runtime->etat_partage, true));
  }
  joindre_fils_precedents(*runtime);

  const std::uint16_t premier = port == 0 ? PORT_PAR_DEFAUT : port;
  const std::string& adresse = runtime->configuration.adresse_ecoute;
  Prise ecoute;
  const unsigned dernier = std::min<unsigned>(premier + PORTS_ESSAYES_APRES_LE_PREMIER, 65534u);
  for (unsigned p = premier; p <= dernier && !ecoute.valide(); ++p) {
    ecoute = lier_ecoute(adresse, static_cast<std::uint16_t>(p)).prise;
  }
  if (!ecoute.valide()) {
    EcouteOuverte libre = lier_ecoute(adresse, 0);
    if (!libre.prise.valide()) return ResultatCommande::echec("Impossible d'ouvrir le port Wi-Fi local : " + libre.erreur);
    ecoute = std::move(libre.prise);
  }
  sockaddr_in locale{};
  socklen_t taille = sizeof locale;
  if (::getsockname(ecoute.fd(), reinterpret_cast<sockaddr*>(&locale), &taille) != 0) {
    return ResultatCommande::echec("Adresse locale indisponible : " + texte_erreur_systeme(errno));
  }
  const int drapeaux = ::fcntl(ecoute.fd(), F_GETFL);
  if (drapeaux < 0 || ::fcntl(ecoute.fd(), F_SETFL, drapeaux | O_NONBLOCK) != 0) {
    return ResultatCommande::echec("Configuration socket impossible : " + texte_erreur_systeme(errno));
  }
  const std::string ip = adresse_locale_lan();
  {
    std::lock_guard verrou(runtime->verrou);
    runtime->etat_partage.ip = ip;
    runtime->etat_partage.port = ntohs(locale.sin_port);
  }
  const std::uint64_t generation = runtime->generation.fetch_add(1) + 1;
  runtime->en_marche.store(true);
  try {
    std::lock_guard verrou(runtime->verrou_fils);
    runtime->fil_acceptation = std::thread(boucle_acceptation_wifi, std::move(ecoute), runtime, generation);
    runtime->fil_decouverte = std::thread(repondeur_sonde_wifi, runtime, generation);
  } catch (const std::exception& e) {
    // No thread to be had: the server is left stopped rather than marked running without threads.
    runtime->en_marche.store(false);
    return ResultatCommande::echec(std::string("Démarrage du serveur Wi-Fi impossible : ") + e.what());
  }
  std::lock_guard verrou(runtime->verrou);
  return ResultatCommande::valeur(etat_serveur_json(runtime->etat_partage, true));
}

void attendre_arret_serveur_wifi(WifiRuntime& runtime) {
  joindre_fils_precedents(runtime);
  attendre_fin_connexions_wifi(runtime);
}

ResultatCommande etat_serveur_wifi(WifiRuntime& runtime) {
  const bool actif = runtime.en_marche.load();
  std::lock_guard verrou(runtime.verrou);
  return ResultatCommande::valeur(etat_serveur_json(runtime.etat_partage, actif));
}

ResultatCommande maj_snapshot_wifi(WifiRuntime& runtime, const std::string& snapshot_json) {
  // Declared before the lock: what the snapshot replaces is freed after the lock is released.
  Json snapshot = json_lire(snapshot_json);
  if (snapshot.is_discarded()) {
    return ResultatCommande::echec("Snapshot JSON invalide : " + description_json_illisible(snapshot_json));
  }
  if (std::string refus = refus_identifiant_paquet(snapshot); !refus.empty()) return ResultatCommande::echec(refus);
  std::map<std::string, IndexTable> index_perimes;
  std::unique_lock verrou(runtime.verrou);
  const PriseSnapshot prise = prendre_snapshot(runtime, verrou, snapshot, index_perimes);
  Json reponse{{"ok", true}, {"revision", runtime.etat_partage.revision}};
  // The owner's page learns whether a change of its accounts (a member withdrawn) or of its
  // invitations (a new code) is now the server's, or must wait for the pull of the server's own
  // changes of that list.
  if (prise.comptes != ListeSnapshot::Absente) reponse["comptes_pris"] = prise.comptes == ListeSnapshot::Prise;
  if (prise.invitations != ListeSnapshot::Absente) reponse["invitations_prises"] = prise.invitations == ListeSnapshot::Prise;
  return ResultatCommande::valeur(json_compact(reponse));
}

ResultatCommande tirer_mutations_wifi(WifiRuntime& runtime) {
  std::lock_guard verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  Json resultat = etat_serveur(etat, false);
  resultat.erase("actif");
  resultat.erase("ip");
  resultat.erase("port");
  resultat.erase("url_base");
  resultat["comptes_maj"] = etat.comptes_modifies ? etat.comptes : Json(nullptr);
  resultat["invitations_maj"] = etat.invitations_modifiees ? etat.invitations : Json(nullptr);
  // Only saved changes go out: those still being saved (at the end of the queue) wait for the
  // next pull, as a failed save may yet take them out. Those handed out stay queued until the
  // owner's snapshot names them applied, so a change the owner lost on the way (its page closed
  // before it applied it) comes again; the owner applies each operation id once.
  const Json::array_t vide;
  const Json::array_t& file = etat.mutations.is_array() ? etat.mutations.get_ref<const Json::array_t&>() : vide;
  const std::size_t sauvees = file.size() - std::min(file.size(), etat.annulations.size());
  resultat["mutations"] = Json::array_t(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sauvees));
  etat.comptes_modifies = false;
  etat.invitations_modifiees = false;
  return ResultatCommande::valeur(json_compact(resultat));
}

ResultatCommande decider_demande_wifi(WifiRuntime& runtime, const std::string& demande_id, bool accepter,
                                      const std::string& secret_proprietaire) {
  const bool actif = runtime.en_marche.load();
  std::unique_lock verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const std::string id = rogner_blancs(utf8_avec_remplacement(demande_id));
  Json* demande = premier_par_texte(etat.demandes, "id", id);
  // What became of the request, for the owner's page to say and journal only what was done.
  std::string_view decision = "introuvable";
  bool compte_retire = false;
  // A request is decided once: a later decision answers the first and changes nothing (no second
  // session, no session ended, no save).
  const std::string statut_avant = demande ? texte_json(*demande, "statut") : std::string();
  const bool deja_decidee = statut_avant == "acceptee" || statut_avant == "refusee";
  if (deja_decidee) {
    decision = statut_avant == "acceptee" ? "acceptee" : "refusee";
  } else if (demande) {
    const std::string code = texte_json(*demande, "code");
    const auto marquer = [&](std::string_view statut) {
      if (marquer_invitations(etat.invitations, code, statut)) etat.invitations_modifiees = true;
    };
    if (accepter) {
      const std::string collaborateur_id = texte_json(*demande, "collaborateur_id");
      const std::string appareil = texte_json(*demande, "device_label", "Appareil collaborateur");
      Json* compte = premier_par_texte(etat.comptes, "id", collaborateur_id);
      if (!compte || !vrai_json(*compte, "actif")) {
        (*demande)["statut"] = "refusee";
        decision = "refusee";
        compte_retire = true;
      } else {
        // The owner's secret, when the page gives it, is the member's as the owner holds it now: a
        // renewal this server has not taken yet (its snapshot still on the way) is handed out, not
        // the secret just withdrawn, and it is the account's here at once, so the sessions opened
        // with the withdrawn one end now. The owner holds it already: nothing for it to pull.
        // Both secrets are drawn before anything changes, so a failed draw leaves the state as it was.
        std::string secret = secret_proprietaire.empty() ? texte_json(*compte, "reconnect_secret") : secret_proprietaire;
        const bool nouveau_secret = secret.empty();
        if (nouveau_secret) {
          std::optional<std::string> tire = jeton_aleatoire_hex();
          if (!tire) return ResultatCommande::echec(MESSAGE_ALEA_INDISPONIBLE);
          secret = std::move(*tire);
        }
        std::optional<Json> session = nouvelle_session_wifi(*compte, appareil, etat.maintenant());
        if (!session) return ResultatCommande::echec(MESSAGE_ALEA_INDISPONIBLE);
        // The device is handed the secret with its session: a renewal of it ends the session.
        noter_secret_session(*session, secret);
        if (nouveau_secret || !secret_proprietaire.empty()) (*compte)["reconnect_secret"] = secret;
        if (nouveau_secret) etat.comptes_modifies = true;
        marquer("consommee");
        (*demande)["statut"] = "acceptee";
        (*demande)["token"] = (*session)["token"];
        (*demande)["reconnect_secret"] = secret;
        etat.sessions.push_back(std::move(*session));
        sauvegarder_etat_wifi(runtime, verrou);
        decision = "acceptee";
      }
    } else {
      (*demande)["statut"] = "refusee";
      marquer("annulee");
      decision = "refusee";
    }
  }
  Json reponse = etat_serveur(etat, actif);
  reponse["decision"] = decision;
  if (compte_retire) reponse["compte_retire"] = true;
  if (deja_decidee) reponse["deja_decidee"] = true;
  return ResultatCommande::valeur(json_compact(reponse));
}

ResultatCommande revoquer_session_wifi(WifiRuntime& runtime, const std::string& token) {
  std::unique_lock verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  for (Json& session : etat.sessions) {
    const auto t = texte_json_present(session, "token");
    if (t && !t->empty() && egal_temps_constant(*t, token)) session["revoquee"] = true;
  }
  sauvegarder_etat_wifi(runtime, verrou);
  return ResultatCommande::rien();
}

ResultatCommande decouvrir_maitre_wifi(const std::string& pkg, const std::string& code) {
  try {
    return ResultatCommande::valeur(sonder_maitre_wifi(pkg, code));
  } catch (const std::exception& e) {
    return ResultatCommande::echec(std::string("Découverte interrompue : ") + e.what());
  }
}

}  // namespace kestro
