// One publication of a 6.3 MB snapshot through the windowless channel, beside the same text handed
// straight to the command in this process (its floor), alternated in one run.
// Build with -DKESTRO_BENCH=ON, then: kestro_bench_canal [path of the kestro program]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commun/json_texte.h"
#include "lan/commandes_wifi.h"
#include "lan/wifi_runtime.h"

extern char** environ;

using namespace kestro;
using Horloge = std::chrono::steady_clock;

namespace {

double ms_depuis(Horloge::time_point t0) { return std::chrono::duration<double, std::milli>(Horloge::now() - t0).count(); }

// About the owner's snapshot with 10,000 residents: records of a dozen members, accounts, settings.
std::string snapshot_texte(int fiches) {
  // Each field cycles with `i` so that rows differ: for i = 305 the room is 105 (100 + 305 % 300)
  // and autonomy is "GIR 6" (1 + 305 % 6).
  Json lignes = Json::array();
  for (int i = 0; i < fiches; ++i) {
    lignes.push_back(Json{{"id", "res-" + std::to_string(i) + "-7f3a9c2e"},
                          {"nom", "Résident numéro " + std::to_string(i)},
                          {"prenom", "Aïssatou"},
                          {"chambre", std::to_string(100 + i % 300)},
                          {"autonomie", "GIR " + std::to_string(1 + i % 6)},
                          {"date_entree", "2024-03-1" + std::to_string(i % 10)},
                          {"contact_famille", "+221 77 123 45 " + std::to_string(10 + i % 90)},
                          {"observations", "Régime sans sel, aide au repas le soir, suivi tensionnel hebdomadaire."},
                          {"version_enregistrement", 1 + i % 7},
                          {"cree_le", "2026-01-01T00:00:00.000Z"},
                          {"modifie_le", "2026-02-01T08:30:00.000Z"},
                          {"utilisateur", "directrice"}});
  }
  // Eight accounts, each with a 64-character hash field, placed beside the resident table.
  Json comptes = Json::array();
  for (int c = 0; c < 8; ++c) {
    comptes.push_back(Json{{"id", "c" + std::to_string(c)}, {"identifiant", "collab" + std::to_string(c)},
                           {"role", "gestionnaire"}, {"actif", true}, {"pin_hash_hex", std::string(64, 'a')}});
  }
  // Returned as compact text, the very string that both the direct call and the channel line
  // carry.
  return json_compact(Json{{"identifiant_paquet", "com.kestro.bench"},
                           {"structure", Json{{"nomOrganisme", "Les Palmiers"}}},
                           {"comptes", comptes},
                           {"tables", Json{{"residents", lignes}}}});
}

// Runs the program with `--sans-fenetre` as a child: `vers` writes to its standard input and
// `depuis` reads its standard output. `recu` keeps bytes read past the last newline for the next
// `reponse`.
struct Hote {
  pid_t pid = -1;
  int vers = -1, depuis = -1;
  std::string recu;

  // posix_spawn takes argv[0] as a path without searching PATH, so `programme` must be a path. The
  // child's environment points HOME and its data folders into `dossier`, keeping its files under
  // the temporary folder.
  Hote(const std::string& programme, const std::filesystem::path& dossier) {
    int entree[2], sortie[2];
    if (::pipe(entree) != 0 || ::pipe(sortie) != 0) std::exit(1);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, entree[0], 0);
    posix_spawn_file_actions_adddup2(&a, sortie[1], 1);
    posix_spawn_file_actions_addclose(&a, entree[1]);
    posix_spawn_file_actions_addclose(&a, sortie[0]);
    std::vector<std::string> env = {"HOME=" + dossier.string(), "XDG_DATA_HOME=" + (dossier / "donnees").string(),
                                    "LOCALAPPDATA=" + (dossier / "local").string(),
                                    "USERPROFILE=" + (dossier / "profil").string(), "PATH=/usr/bin:/bin"};
    // `envp` points into the strings of `env`, which must outlive the posix_spawn call, and ends
    // with the null the call requires.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string p = programme, option = "--sans-fenetre";
    char* argv[] = {p.data(), option.data(), nullptr};
    if (posix_spawn(&pid, argv[0], &a, nullptr, argv, envp.data()) != 0) {
      std::fprintf(stderr, "Programme introuvable : %s\n", programme.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&a);
    ::close(entree[0]);
    ::close(sortie[1]);
    // The parent keeps only its own ends. Closing the child's write end lets `read` on `depuis`
    // return 0 once the child exits, which `reponse` treats as fatal.
    vers = entree[1];
    depuis = sortie[0];
  }
  // Closing `vers` first gives the child end of input. If the child stops only on end of input,
  // waiting before closing it would block forever.
  ~Hote() {
    ::close(vers);
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    ::close(depuis);
  }

  // Loops because `write` may take only part of a multi-megabyte line into the pipe; an error or
  // zero written ends the process.
  void envoyer(const std::string& ligne) {
    std::size_t fait = 0;
    while (fait < ligne.size()) {
      const ssize_t n = ::write(vers, ligne.data() + fait, ligne.size() - fait);
      if (n <= 0) std::exit(1);
      fait += static_cast<std::size_t>(n);
    }
  }
  // Reads 64 KiB chunks until a newline is buffered, returns the text before it, and keeps the
  // remainder for the next call. End of file or an error exits.
  std::string reponse() {
    char tampon[65536];
    std::size_t fin;
    while ((fin = recu.find('\n')) == std::string::npos) {
      const ssize_t n = ::read(depuis, tampon, sizeof tampon);
      if (n <= 0) std::exit(1);
      recu.append(tampon, static_cast<std::size_t>(n));
    }
    std::string ligne = recu.substr(0, fin);
    recu.erase(0, fin + 1);
    return ligne;
  }
};

// Sorts a copy and takes index size/2: index 3 of 7 rounds, or the upper middle for even counts
// (index 2 of 4). It needs a nonempty vector.
double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void afficher_charge(const char* quand) {
  double charges[3] = {0, 0, 0};
  // Printed only when all three averages are filled.
  if (::getloadavg(charges, 3) == 3) {
    std::printf("Charge de la machine %s : %.2f %.2f %.2f (1, 5, 15 min) sur %u cœurs (machine partagée)\n", quand,
                charges[0], charges[1], charges[2], std::thread::hardware_concurrency());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string programme = argc > 1 ? argv[1] : "build/host/kestro";
  const int tours = argc > 2 ? std::atoi(argv[2]) : 7;
  afficher_charge("au départ");
  // Named after this process's pid, so runs in parallel get separate folders.
  const auto dossier = std::filesystem::temp_directory_path() / ("kestro-bench-canal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dossier);

  // 15,750 records make about 6.3 MB of text.
  const std::string snapshot = snapshot_texte(15750);  // 6.3 MB
  // The snapshot goes in as a JSON string, so its quotes are escaped and the line is longer than
  // the snapshot, as printed below.
  const std::string ligne = json_compact(Json{{"commande", "maj_snapshot_wifi"}, {"args", Json{{"snapshotJson", snapshot}}}});
  std::printf("Snapshot : %.2f Mo (%.2f Mo une fois échappé dans la ligne de commande)\n", snapshot.size() / 1e6,
              ligne.size() / 1e6);

  auto runtime = creer_wifi_runtime();
  // The direct runtime stores its data under `direct`, apart from the child's folders.
  runtime->configuration.dossier_donnees = (dossier / "direct").string();
  Hote hote(programme, dossier);
  // One untimed command, waited for, so the child is up and answering before the first measured
  // round.
  hote.envoyer("{\"id\":0,\"commande\":\"lire_source_appareil\"}\n");
  hote.reponse();

  std::vector<double> direct, canal;
  // Direct and channel alternate in each round so a passing load on the machine weighs on both.
  for (int i = 0; i < tours; ++i) {
    auto t0 = Horloge::now();
    const ResultatCommande r = maj_snapshot_wifi(*runtime, snapshot);
    direct.push_back(ms_depuis(t0));
    if (!r.reussi()) std::fprintf(stderr, "échec direct : %s\n", r.texte.c_str());

    t0 = Horloge::now();
    hote.envoyer(ligne + "\n");
    const std::string reponse = hote.reponse();
    canal.push_back(ms_depuis(t0));
    // Success is judged by the substring "ok":true in the reply; otherwise its first 200
    // characters are printed.
    if (reponse.find("\"ok\":true") == std::string::npos) std::fprintf(stderr, "échec du canal : %.200s\n", reponse.c_str());
  }
  const double d = mediane(direct), c = mediane(canal);
  std::printf("Une publication (maj_snapshot_wifi), médiane de %d tours alternés :\n", tours);
  std::printf("  texte remis directement à la commande (plancher) %8.1f ms   (min %.1f)\n", d,
              *std::min_element(direct.begin(), direct.end()));
  std::printf("  par le canal sans fenêtre (écriture → réponse)   %8.1f ms   (min %.1f)\n", c,
              *std::min_element(canal.begin(), canal.end()));
  // Above 1 the channel costs more than the direct call: 120 ms against 80 ms gives 1.50.
  std::printf("  rapport canal / plancher : %.2f\n", c / d);
  afficher_charge("à la fin");
  std::filesystem::remove_all(dossier);
  return 0;
}
