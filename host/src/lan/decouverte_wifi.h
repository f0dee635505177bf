#pragma once
// Finding the owner's device on the LAN: the UDP responder of the owner's server and the probe of
// a collaborator's copy, with the finder of the device's own LAN address.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestro {

struct WifiRuntime;

// Where the probe looks; the defaults are the production addresses and ports.
struct CiblesSonde {
  std::vector<std::string> cibles_udp;  // in sending order, each at `port_udp`
  bool diffusion_sous_reseau = true;    // add the local subnet broadcast second
  std::uint16_t port_udp = 47821;
  std::vector<std::string> hotes_http;  // fallback hosts, each at `port_http`
  std::uint16_t port_http = 47820;
  int attente_udp_ms = 700;
  int connexion_http_ms = 300;
  int lecture_http_ms = 300;
};

CiblesSonde cibles_sonde_par_defaut();

// The device's IPv4 address on the LAN, "127.0.0.1" when none is found. Sends nothing.
std::string adresse_locale_lan();

// The probe: UDP first, then the HTTP fallback; its JSON answer (`ok` false when nothing answered).
std::string sonder_maitre_wifi(const std::string& pkg, const std::string& code, const CiblesSonde& cibles);
std::string sonder_maitre_wifi(const std::string& pkg, const std::string& code);

// The responder's thread body: answers discovery datagrams while this start's server runs.
void repondeur_sonde_wifi(std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation);

// The answer to one datagram, or an empty text when it must go unanswered (takes the lock).
std::string reponse_sonde_wifi(WifiRuntime& runtime, const std::string& datagramme);

}  // namespace kestro
