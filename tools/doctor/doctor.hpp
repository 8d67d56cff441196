// `doctor`: explains what the module will make of an install, using the module's own code
// for every decision so that the explanation and the module cannot disagree.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "doctor_paths.hpp"

namespace tessaline {

class Platform;

constexpr int kDoctorWorks = 0;
constexpr int kDoctorSilent = 1;
constexpr int kDoctorBadArguments = 2;
constexpr int kDoctorPartlySilent = 3;    // the module plays, but some sounds are silence
constexpr int kDoctorCouldNotFinish = 4;  // memory or another resource ran out

// Where the doctor was started from, for the folders it looks in when none is given.
struct DoctorStart {
  std::string programFolder;  // the folder holding doctor.exe
  std::string currentFolder;
};

// This process's: the running program's folder (the platform layer's module file name) and
// the current folder.
DoctorStart SystemDoctorStart();

// args are the command-line arguments after the program name. The report goes to out,
// argument and internal errors to err. Returns the process exit status. Never throws.
int DoctorMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform);
int DoctorMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const DoctorStart& start);

}  // namespace tessaline
