/*
 * Tests the command router `aiguiller_commande`, together with the reply channel and task pool it
 * relies on, all in-process with no window and no child process. Each test builds an `EtatHote`,
 * usually with a Wi-Fi runtime from `creer_wifi_runtime`, and routes one named command with JSON
 * arguments through a `CanalReponse`. It then checks how many replies arrived and their kind and
 * text. The tests show that a channel answers at most once, and answers with a failure when
 * dropped unanswered. They also show that an unknown name returns false and leaves the reply to
 * the caller, and that long commands answer even with no pool to run them.
 */
#include "main/aiguilleur.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "lan/commandes_wifi.h"
#include "lan/relais_wifi.h"
#include "lan/wifi_runtime.h"

namespace {

using kestro::CanalReponse;
using kestro::ResultatCommande;

// Collects every result sent through the channels it hands out; the callback captures `this`, so a
// `Recus` must outlive every channel made from it.
struct Recus {
  std::vector<ResultatCommande> liste;
  CanalReponse canal() {
    return CanalReponse([this](const ResultatCommande& r) { liste.push_back(r); });
  }
};

// A copy of a channel shares the single answer with its source: the first `repondre` ("un") is
// kept and the copy's "deux" is dropped, so exactly one entry remains after both go out of scope.
TEST(CanalReponse, UneSeuleReponseEtJamaisAucune) {
  Recus recus;
  {
    CanalReponse c = recus.canal();
    CanalReponse copie = c;
    c.repondre(ResultatCommande::valeur("un"));
    copie.repondre(ResultatCommande::valeur("deux"));
  }
  ASSERT_EQ(recus.liste.size(), 1u);
  EXPECT_EQ(recus.liste[0].texte, "un");

  // A channel destroyed without any `repondre` still delivers one reply, an `Echec` carrying the
  // lost-reply text, so the page never waits forever.
  Recus oublie;
  { CanalReponse c = oublie.canal(); }
  ASSERT_EQ(oublie.liste.size(), 1u) << "a call dropped unanswered is still answered";
  EXPECT_EQ(oublie.liste[0].genre, ResultatCommande::Genre::Echec);
  EXPECT_EQ(oublie.liste[0].texte, "Tâche interrompue : réponse perdue");
}

// The name differs from the known `lire_source_appareil` only by its capital L, so matching is
// exact. The router returns false, sends nothing, and the caller answers with
// `message_commande_inconnue`.
TEST(Aiguilleur, NomInconnuLaisseAuShell) {
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  Recus recus;
  CanalReponse c = recus.canal();
  EXPECT_FALSE(kestro::aiguiller_commande(etat, "Lire_source_appareil", nlohmann::json::object(), c));
  EXPECT_TRUE(recus.liste.empty());
  c.repondre(ResultatCommande::echec(kestro::message_commande_inconnue("Lire_source_appareil")));
  EXPECT_EQ(recus.liste.at(0).texte, "Commande « Lire_source_appareil » introuvable.");
}

TEST(Aiguilleur, ArretEchangeLeDrapeauSansRienDautre) {
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  const std::string avant = kestro::etat_serveur_wifi(*etat.wifi).texte;
  // Run once with the flag set and once with it cleared: both times the stop command answers
  // `Rien` and leaves `en_marche` false. `avant` is compared after the loop to show no other
  // server state changed.
  for (bool initial : {true, false}) {
    etat.wifi->en_marche.store(initial);
    Recus recus;
    EXPECT_TRUE(kestro::aiguiller_commande(etat, "arreter_serveur_wifi", nlohmann::json::object(), recus.canal()));
    ASSERT_EQ(recus.liste.size(), 1u);
    EXPECT_EQ(recus.liste[0].genre, ResultatCommande::Genre::Rien);
    EXPECT_FALSE(etat.wifi->en_marche.load());
  }
  EXPECT_EQ(kestro::etat_serveur_wifi(*etat.wifi).texte, avant) << "the shared state is left untouched";
}

TEST(Aiguilleur, EtatNonEnregistre) {
  // With `etat.wifi` left null, each Wi-Fi command is still handled (returns true) and answers
  // with the not-registered message naming that command.
  kestro::EtatHote etat;  // no LAN handle
  for (const char* nom : {"arreter_serveur_wifi", "etat_serveur_wifi", "tirer_mutations_wifi"}) {
    Recus recus;
    EXPECT_TRUE(kestro::aiguiller_commande(etat, nom, nlohmann::json::object(), recus.canal()));
    ASSERT_EQ(recus.liste.size(), 1u);
    EXPECT_EQ(recus.liste[0].texte,
              std::string("État du serveur Wi-Fi non enregistré pour la commande « ") + nom + " ».");
  }
}

// `etat.pool` is never set, so these long commands cannot be queued; each still answers exactly
// once, with the cancelled-task text (discovery uses its own prefix).
TEST(Aiguilleur, CommandesLonguesSansPoolRepondentQuandMeme) {
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  const std::string h = KESTRO_HOTE_EDITEUR;
  struct Cas {
    const char* nom;
    nlohmann::json args;
    const char* attendu;
  };
  const Cas cas[] = {
      {"verifier_manifeste_maj_http", {{"url", "https://" + h + "/wp-json/kestro/v2/update/manifest"}},
       "Tâche interrompue : tâche annulée"},
      {"telecharger_et_lancer_maj_exe",
       {{"url", "https://" + h + "/s.exe"}, {"nomFichier", "s"}, {"sha256Attendu", std::string(64, 'a')}},
       "Tâche interrompue : tâche annulée"},
      {"decouvrir_maitre_wifi", {{"pkg", "com.kestro.app"}, {"code", ""}}, "Découverte interrompue : tâche annulée"},
  };
  for (const Cas& c : cas) {
    Recus recus;
    EXPECT_TRUE(kestro::aiguiller_commande(etat, c.nom, c.args, recus.canal()));
    ASSERT_EQ(recus.liste.size(), 1u) << c.nom;
    EXPECT_EQ(recus.liste[0].texte, c.attendu);
  }
}

TEST(Aiguilleur, ArgumentsNonObjet) {
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  // Null, an array and a string are not objects, so `url` reads as missing in each case, not as
  // badly typed.
  for (const auto& args : {nlohmann::json(nullptr), nlohmann::json::array({"https://wa.me/1"}), nlohmann::json("x")}) {
    Recus recus;
    EXPECT_TRUE(kestro::aiguiller_commande(etat, "ouvrir_url_externe", args, recus.canal()));
    ASSERT_EQ(recus.liste.size(), 1u);
    EXPECT_EQ(recus.liste[0].texte, "Argument « url » manquant pour la commande « ouvrir_url_externe ».");
  }
  Recus sans;
  // A command that takes no arguments succeeds even when the argument value is null.
  EXPECT_TRUE(kestro::aiguiller_commande(etat, "lire_source_appareil", nullptr, sans.canal()));
  EXPECT_TRUE(sans.liste.at(0).reussi()) << "a command without arguments ignores the argument value";
}

TEST(Aiguilleur, PortZeroEtMembresEnTropPassentAuCorps) {
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  // Loopback only, a discovery port the system picks, and a throw-away state folder.
  etat.wifi->configuration.adresse_ecoute = "127.0.0.1";
  // Port 0 lets the system pick a free discovery port, and the pid in the folder name keeps
  // parallel test runs from sharing a state folder.
  etat.wifi->configuration.port_decouverte = 0;
  const auto dossier = std::filesystem::temp_directory_path() / ("kestro-aiguilleur-" + std::to_string(::getpid()));
  etat.wifi->configuration.dossier_donnees = dossier.string();

  Recus recus;
  // "app" is an argument of neither command: the extra member is ignored and the body runs. The
  // reply is a `Texte` holding JSON, parsed below for `actif`.
  EXPECT_TRUE(kestro::aiguiller_commande(etat, "demarrer_serveur_wifi",
                                         {{"port", 0}, {"snapshotJson", "{}"}, {"app", 1}}, recus.canal()));
  ASSERT_EQ(recus.liste.size(), 1u);
  ASSERT_EQ(recus.liste[0].genre, ResultatCommande::Genre::Texte) << recus.liste[0].texte;
  const auto etat_serveur = nlohmann::json::parse(recus.liste[0].texte);
  EXPECT_EQ(etat_serveur.value("actif", false), true);

  Recus arret;
  EXPECT_TRUE(kestro::aiguiller_commande(etat, "arreter_serveur_wifi", {{"app", "x"}}, arret.canal()));
  ASSERT_EQ(arret.liste.size(), 1u);
  EXPECT_EQ(arret.liste[0].genre, ResultatCommande::Genre::Rien);
  // The stop command only answers `Rien`, so the test waits for the server to finish stopping
  // before removing its folder.
  kestro::attendre_arret_serveur_wifi(*etat.wifi);
  std::filesystem::remove_all(dossier);
}

TEST(Aiguilleur, PostesMuetsNOccupentQueLesPlacesDuRelais) {
  // Four owners that accept and never answer: their relays wait on the relay's own threads, and
  // the pool of the other long commands (discovery among them) stays free.
  const int muet = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(muet, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The socket listens but never calls accept; the kernel still completes connections into the
  // backlog of 16. Each relay therefore connects and then waits for a reply until its `delaiMs` of
  // 1500 runs out.
  ASSERT_EQ(::listen(muet, 16), 0);
  socklen_t t = sizeof a;
  ::getsockname(muet, reinterpret_cast<sockaddr*>(&a), &t);
  // Bound to port 0, so the port the system chose is read back with `getsockname`.
  const std::uint16_t port = ntohs(a.sin_port);

  kestro::PoolTaches pool(4);
  // Accepts at most four requests at once; the fifth below is refused immediately with
  // `MESSAGE_RELAIS_OCCUPE` and is the only reply present before the relays time out.
  kestro::RelaisWifi relais({.port_serveur = port, .fils = 3, .requetes_max = 4});
  kestro::EtatHote etat;
  etat.pool = &pool;
  etat.relais = &relais;
  std::mutex verrou;
  std::vector<ResultatCommande> relayes;
  const nlohmann::json args{{"methode", "GET"},
                            {"url", "http://127.0.0.1:" + std::to_string(port) + "/api/wifi/info"},
                            {"entetes", nlohmann::json::object()},
                            {"corps", ""},
                            {"delaiMs", 1500}};
  // The callbacks run on relay threads, so each push into `relayes` takes `verrou`.
  const auto canal = [&] {
    return CanalReponse([&](const ResultatCommande& r) {
      std::lock_guard g(verrou);
      relayes.push_back(r);
    });
  };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(kestro::aiguiller_commande(etat, "requete_maitre_wifi", args, canal()));
  // A fifth finds every place taken and is told so at once.
  EXPECT_TRUE(kestro::aiguiller_commande(etat, "requete_maitre_wifi", args, canal()));
  {
    std::lock_guard g(verrou);
    ASSERT_EQ(relayes.size(), 1u);
    EXPECT_EQ(relayes[0].texte, kestro::MESSAGE_RELAIS_OCCUPE);
  }

  std::atomic<bool> tournee{false};
  // A pool task submitted while four relays wait still runs to completion. This shows relay
  // requests hold no pool thread, and `relayes` still holds only the refusal afterwards.
  ASSERT_TRUE(pool.soumettre([&] { tournee = true; }));
  pool.attendre_inactivite();
  EXPECT_TRUE(tournee.load());
  {
    std::lock_guard g(verrou);
    EXPECT_EQ(relayes.size(), 1u) << "the pool's task ran while the relays still waited";
  }
  // Once the relay is idle, the four waiting requests have each answered with the timeout text,
  // giving five replies in all.
  relais.attendre_inactivite();
  ASSERT_EQ(relayes.size(), 5u);
  for (std::size_t i = 1; i < relayes.size(); ++i) {
    EXPECT_EQ(relayes[i].texte, "Le poste patron n'a pas répondu à temps.") << i;
  }
  ::close(muet);
}

TEST(PoolTaches, ToutesLesTachesTourneesAvantLaFin) {
  std::atomic<int> faites{0};
  {
    kestro::PoolTaches pool(2);
    // Two threads run 50 tasks. The next 10 are submitted without waiting, so only the pool's
    // destructor at the end of the scope can account for the count reaching 60.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.soumettre([&] { ++faites; }));
    pool.attendre_inactivite();
    EXPECT_EQ(faites.load(), 50);
    for (int i = 0; i < 10; ++i) pool.soumettre([&] { ++faites; });
  }
  EXPECT_EQ(faites.load(), 60) << "queued tasks still run when the pool ends";
  // A pool built with zero threads refuses every submission by returning false.
  kestro::PoolTaches vide(0);
  EXPECT_FALSE(vide.soumettre([] {}));
}

}  // namespace
