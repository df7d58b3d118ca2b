// A Slurm cluster of one node on this machine, for the tests of the scripts
// that submit to Slurm: munged, slurmctld and slurmd, configured in a
// scratch folder, on free ports, run as children of the test and stopped by
// the destructor. start() says why when the cluster cannot be had (not
// root, Slurm or munge not installed, a daemon that does not come up), so
// that the test can skip with the reason. Every wait has a deadline, so a
// broken cluster cannot hang the suite. Helpers that read job states and
// run shell commands with a deadline come with it.
#pragma once
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <iostream>
#include <thread>
#include <vector>

#include "harness.h"

namespace slurm_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A shell command, killed after `seconds`.
inline ShellResult sh(const std::string& cmd, int seconds = 15) {
  return run_shell("timeout -k 2 " + std::to_string(seconds) + " bash -c " + quote(cmd) +
                       " </dev/null",
                   true);
}

// The program's full path on PATH or in the system directories, or "".
inline std::string find_program(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/usr/bin:/sbin:/bin";
  std::istringstream in(dirs);
  for (std::string d; std::getline(in, d, ':');)
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
  return "";
}

// A TCP port that nothing listens on now (the kernel's choice).
inline int free_port(std::vector<int>& held) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof a;
  if (bind(s, (sockaddr*)&a, sizeof a) || getsockname(s, (sockaddr*)&a, &len)) {
    close(s);
    return -1;
  }
  held.push_back(s);  // kept open until every port is chosen, so they differ
  return ntohs(a.sin_port);
}

inline std::string tail(const std::string& path, size_t lines = 8) {
  std::vector<std::string> all;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) all.push_back(l);
  std::string t;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) t += "  " + all[i] + "\n";
  return t.empty() ? "  (" + path + " is empty or missing)\n" : t;
}

// True when `ok` holds within `seconds`, polled every 0.2 s.
template <class F>
bool wait_for(double seconds, F ok) {
  auto end = Clock::now() + std::chrono::milliseconds((long long)(seconds * 1000));
  for (;;) {
    if (ok()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The cluster's three daemons, run in the foreground as children of the
// test (they get SIGTERM should the test die) and stopped by the destructor.
class Cluster {
 public:
  explicit Cluster(const std::string& dir) : dir_(dir) {}
  ~Cluster() { stop(); }

  // Empty when the cluster is up, else why it is not.
  std::string start() {
    if (geteuid() != 0) return "not root: munged, slurmctld and slurmd run here as root";
    std::string missing;
    for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "scontrol", "sinfo", "scancel"}) {
      std::string path = find_program(p);
      if (path.empty()) missing += std::string(" ") + p;
      else paths_.push_back(path);
    }
    if (!missing.empty()) return "not installed:" + missing + " (Debian's slurm-wlm and munge)";
    const std::string &munged = paths_[0], &slurmctld = paths_[1], &slurmd = paths_[2];

    // munged wants its socket directory open to all and its key private.
    for (const char* d : {"munge", "state", "spool", "log"}) fs::create_directories(dir_ + "/" + d);
    chmod(dir_.c_str(), 0755);
    chmod((dir_ + "/munge").c_str(), 0755);
    {
      std::ifstream rnd("/dev/urandom", std::ios::binary);
      std::string key(1024, '\0');
      rnd.read(key.data(), (std::streamsize)key.size());
      std::ofstream(dir_ + "/munge/munge.key", std::ios::binary) << key;
      chmod((dir_ + "/munge/munge.key").c_str(), 0600);
    }
    const std::string sock = dir_ + "/munge/munge.socket";
    spawn({munged, "-F", "--socket=" + sock, "--key-file=" + dir_ + "/munge/munge.key",
           "--pid-file=" + dir_ + "/munge/munged.pid", "--log-file=" + dir_ + "/log/munged.log",
           "--seed-file=" + dir_ + "/munge/munged.seed"},
          dir_ + "/log/munged.out");
    if (!wait_for(10, [&] { return fs::exists(sock) || !alive(); }) || !alive())
      return "munged did not come up:\n" + tail(dir_ + "/log/munged.out");

    std::vector<int> held;
    const int ctld_port = free_port(held), slurmd_port = free_port(held);
    for (int s : held) close(s);
    if (ctld_port < 0 || slurmd_port < 0) return "no free TCP port for slurmctld and slurmd";
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    std::string shorthost(host);
    shorthost = shorthost.substr(0, shorthost.find('.'));

    conf_ = dir_ + "/slurm.conf";
    std::ofstream(conf_) << "ClusterName=plexus\n"
                         << "SlurmctldHost=" << shorthost << "(127.0.0.1)\n"
                         << "SlurmctldPort=" << ctld_port << "\nSlurmdPort=" << slurmd_port << "\n"
                         << "SlurmUser=root\nSlurmdUser=root\n"
                         << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << sock << "\n"
                         << "StateSaveLocation=" << dir_ << "/state\nSlurmdSpoolDir=" << dir_ << "/spool\n"
                         << "SlurmctldPidFile=" << dir_ << "/slurmctld.pid\nSlurmdPidFile=" << dir_ << "/slurmd.pid\n"
                         << "SlurmctldLogFile=" << dir_ << "/log/slurmctld.log\n"
                         << "SlurmdLogFile=" << dir_ << "/log/slurmd.log\n"
                         // No cgroups and no systemd: what works in a container.
                         << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                         << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                         << "JobCompType=jobcomp/none\nSwitchType=switch/none\nMpiDefault=none\n"
                         << "MailProg=/bin/true\n"
                         << "SchedulerType=sched/builtin\nSelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
                         << "SchedulerParameters=batch_sched_delay=0\n"
                         << "DependencyParameters=kill_invalid_depend\n"
                         << "SlurmdParameters=config_overrides\nReturnToService=2\n"
                         << "MinJobAge=300\nKillWait=2\nInactiveLimit=0\n"
                         << "NodeName=plexus1 NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN\n"
                         << "PartitionName=test Nodes=plexus1 Default=YES MaxTime=5 State=UP\n";
    setenv("SLURM_CONF", conf_.c_str(), 1);

    spawn({slurmctld, "-D", "-f", conf_}, dir_ + "/log/slurmctld.out");
    if (!wait_for(20, [&] { return !alive() || sh("scontrol ping", 5).out.find("is UP") != std::string::npos; }) ||
        !alive())
      return "slurmctld did not come up:\n" + tail(dir_ + "/log/slurmctld.out");
    spawn({slurmd, "-D", "-N", "plexus1", "-f", conf_}, dir_ + "/log/slurmd.out");
    if (!wait_for(20, [&] { return !alive() || sh("sinfo -h -N -o %T", 5).out.rfind("idle", 0) == 0; }) || !alive())
      return "slurmd did not come up (node state '" + sh("sinfo -h -N -o %T", 5).out + "'):\n" +
             tail(dir_ + "/log/slurmd.out") + tail(dir_ + "/log/slurmctld.log");
    return "";
  }

  void stop() {
    if (pids_.empty()) return;
    if (pids_.size() == 3) sh("scancel --user=root", 5);  // nothing left running on failure
    for (size_t i = pids_.size(); i-- > 0;) {
      kill(pids_[i], SIGTERM);
      int st;
      bool gone = wait_for(10, [&] { return waitpid(pids_[i], &st, WNOHANG) != 0; });
      if (!gone) {
        kill(pids_[i], SIGKILL);
        waitpid(pids_[i], &st, 0);
      }
    }
    pids_.clear();
  }

  // True while every daemon started so far runs.
  bool alive() {
    for (pid_t p : pids_) {
      int st;
      if (waitpid(p, &st, WNOHANG) != 0) return false;
    }
    return true;
  }

  const std::string& dir() const { return dir_; }

 private:
  void spawn(const std::vector<std::string>& argv, const std::string& log) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      setpgid(0, 0);
      FILE* in = std::freopen("/dev/null", "r", stdin);
      FILE* out = std::freopen(log.c_str(), "w", stdout);
      (void)in;
      if (out) dup2(fileno(stdout), 2);
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      execv(a[0], a.data());
      _exit(127);
    }
    if (pid > 0) pids_.push_back(pid);
  }

  std::string dir_, conf_;
  std::vector<std::string> paths_;
  std::vector<pid_t> pids_;
};

// "JobState=X" of every record `scontrol show job ID` prints (one per task
// of an array).
inline std::vector<std::string> job_states(const std::string& id) {
  std::vector<std::string> s;
  std::string out = sh("scontrol -o show job " + id, 5).out;
  std::regex re("JobState=([A-Z_]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    s.push_back((*it)[1]);
  return s;
}

inline bool finished(const std::string& state) { return state != "PENDING" && state != "RUNNING" && state != "CONFIGURING" && state != "COMPLETING"; }

// Clears the SLURM_ and SBATCH_ variables of a surrounding Slurm job, which
// must not leak into the test's cluster.
inline void clear_slurm_environment() {
  for (char** e = environ; *e;) {
    std::string var(*e);
    if (var.rfind("SLURM_", 0) == 0 || var.rfind("SBATCH_", 0) == 0) unsetenv(var.substr(0, var.find('=')).c_str());
    else ++e;
  }
}

// Starts a cluster of one node in `dir`/cluster for a test: the
// surrounding job's variables cleared, the folder opened to munged, the
// line that says so printed. Returns why it could not start ("" when up);
// the test skips with that reason.
inline std::string start_test_cluster(const std::string& dir, Cluster& cluster) {
  clear_slurm_environment();
  chmod(dir.c_str(), 0755);  // munged's socket must be reachable by all
  const std::string why = cluster.start();
  if (why.empty())
    std::cout << "[ cluster  ] munged, slurmctld and slurmd up in " << cluster.dir() << std::endl;
  return why;
}

}  // namespace slurm_test
