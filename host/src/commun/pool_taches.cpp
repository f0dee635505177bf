/*
 * A fixed set of threads each run `boucle`, taking tasks from one queue kept under `verrou_`.
 * `soumettre` queues a task and wakes one thread. The destructor sets `arret_`, wakes all threads
 * and joins them, so tasks already queued still run first.
 */
#include "commun/pool_taches.h"

namespace kestro {

PoolTaches::PoolTaches(unsigned nombre_fils) {
  for (unsigned i = 0; i < nombre_fils; ++i) fils_.emplace_back([this] { boucle(); });
}

PoolTaches::~PoolTaches() {
  {
    std::lock_guard verrou(verrou_);
    arret_ = true;
  }
  nouvelle_tache_.notify_all();
  for (auto& f : fils_) f.join();
}

bool PoolTaches::soumettre(std::function<void()> tache) {
  {
    std::lock_guard verrou(verrou_);
    // With zero threads nothing would ever take the task, so it is refused.
    if (arret_ || fils_.empty()) return false;
    file_.push_back(std::move(tache));
  }
  nouvelle_tache_.notify_one();
  return true;
}

void PoolTaches::attendre_inactivite() {
  std::unique_lock verrou(verrou_);
  inactif_.wait(verrou, [this] { return file_.empty() && en_cours_ == 0; });
}

void PoolTaches::boucle() {
  for (;;) {
    std::function<void()> tache;
    {
      std::unique_lock verrou(verrou_);
      nouvelle_tache_.wait(verrou, [this] { return arret_ || !file_.empty(); });
      // The wait returns with an empty queue only once `arret_` is set.
      if (file_.empty()) return;  // stopping and nothing left
      tache = std::move(file_.front());
      file_.pop_front();
      // Counted in the same locked step as the pop, so `attendre_inactivite` never sees an empty
      // queue and no running task while a taken task has not started.
      ++en_cours_;
    }
    tache();  // tasks catch their own failures (see the dispatcher)
    {
      std::lock_guard verrou(verrou_);
      --en_cours_;
      if (file_.empty() && en_cours_ == 0) inactif_.notify_all();
    }
  }
}

}  // namespace kestro
