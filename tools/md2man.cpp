// md2man MANUAL.md VERSION OUT.1: the manual page morvend(1) from the
// markdown manual, so the two never say different things.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Text for roff: backslashes escaped, inline markup as bold or italics.
std::string inlineText(std::string s) {
  // Each backslash becomes \e and each hyphen becomes \-, and this happens before the markup
  // substitutions below, so the \fB and \fR they insert are not escaped in turn.
  std::string esc;
  for (char c : s) {
    if (c == '\\') {
      esc += "\\e";
    } else if (c == '-') {
      esc += "\\-";
    } else {
      esc += c;
    }
  }
  // Code spans and **bold** both become bold, so "`a-b`" turns into \fBa\-b\fR; links become "text
  // <url>".
  esc = std::regex_replace(esc, std::regex("`([^`]*)`"), "\\fB$1\\fR");
  esc = std::regex_replace(esc, std::regex("\\*\\*([^*]+)\\*\\*"), "\\fB$1\\fR");
  esc = std::regex_replace(esc, std::regex("\\[([^\\]]+)\\]\\(([^)]+)\\)"), "$1 <$2>");
  return esc;
}

// A line never starts with a control character by accident.
std::string safeLine(const std::string& s) {
  // roff reads a line that starts with '.' or '\'' as a request, so the zero-width \& keeps it as
  // text.
  if (!s.empty() && (s[0] == '.' || s[0] == '\'')) return "\\&" + s;
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimHashes(const std::string& line) {
  size_t i = line.find_first_not_of('#');
  return line.substr(line.find_first_not_of(' ', i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: md2man MANUAL.md VERSION OUT.1\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "md2man: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream o;
  // The .TH date field is left empty, and the version from the command line goes into the footer.
  o << ".TH MORVEND 1 \"\" \"morvend " << argv[2] << "\" \"User Commands\"\n"
    << ".SH NAME\nmorvend \\- client of the morvend build\\-test\\-release pipeline and test lab\n"
    << ".SH SYNOPSIS\n.B morvend\n.I command\n.RI [ words ...]\n";
  std::string line;
  // The first "# " heading becomes DESCRIPTION instead of its own text. para records whether text
  // has been written since the last break, so a run of blank lines gives a single .PP.
  bool code = false, first = true, para = false;
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      o << (code ? ".fi\n.RE\n" : ".RS 4\n.nf\n");
      code = !code;
      para = false;
      continue;
    }
    if (code) {
      std::string esc;
      // Lines inside a fence are kept literally: only backslashes are escaped, with no inline
      // markup and no hyphen escaping.
      for (char c : line) esc += c == '\\' ? std::string("\\e") : std::string(1, c);
      o << safeLine(esc) << "\n";
      continue;
    }
    if (line.starts_with("# ")) {
      if (first) {
        first = false;
        o << ".SH DESCRIPTION\n";
      } else {
        o << ".SH " << inlineText(upper(trimHashes(line))) << "\n";
      }
      para = false;
    } else if (line.starts_with("## ")) {
      o << ".SH " << inlineText(upper(trimHashes(line))) << "\n";
      para = false;
    } else if (line.starts_with("###")) {
      std::string h = trimHashes(line);
      h.erase(std::remove(h.begin(), h.end(), '`'), h.end());
      o << ".SS \"" << inlineText(h) << "\"\n";
      para = false;
    } else if (line.find_first_not_of(' ') == std::string::npos) {
      if (para) o << ".PP\n";
      para = false;
    } else if (line.starts_with("- ") || line.starts_with("* ")) {
      o << ".IP \\(bu 2\n" << safeLine(inlineText(line.substr(2))) << "\n";
      para = true;
    } else if (line.starts_with("|")) {
      // Table separator rows are dropped, and every other row goes on its own line with its pipes
      // kept.
      if (line.find("---") != std::string::npos) continue;
      o << ".br\n" << safeLine(inlineText(line)) << "\n";
      para = true;
    } else {
      // lead is never npos here, because blank lines were handled above.
      size_t lead = line.find_first_not_of(' ');
      o << safeLine(inlineText(line.substr(lead))) << "\n";
      para = true;
    }
  }
  // A fence left open at the end of input is still closed.
  if (code) o << ".fi\n.RE\n";
  std::ofstream(argv[3]) << o.str();
  return 0;
}
