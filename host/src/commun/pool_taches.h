#pragma once
// A small pool of threads for the long commands' blocking steps.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestro {

class PoolTaches {
 public:
  explicit PoolTaches(unsigned nombre_fils = 4);
  ~PoolTaches();  // runs what is queued, then joins
  PoolTaches(const PoolTaches&) = delete;
  PoolTaches& operator=(const PoolTaches&) = delete;

  // Queues a task; false when the pool is stopping (the task then never runs).
  bool soumettre(std::function<void()> tache);
  // Returns once no task is queued or running.
  void attendre_inactivite();

 private:
  void boucle();

  std::mutex verrou_;
  std::condition_variable nouvelle_tache_;
  std::condition_variable inactif_;
  std::deque<std::function<void()>> file_;
  unsigned en_cours_ = 0;
  bool arret_ = false;
  std::vector<std::thread> fils_;
};

}  // namespace kestro
