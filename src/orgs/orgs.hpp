#pragma once
#include <string>

#include "cli/words.hpp"
#include "orgs/api_org.hpp"

namespace morvend {

// `morvend orgs ...`: picks the sub-command and returns its exit code.
int cmdOrgs(const Words& words);

// The orgs usage text on stderr; exit code 2.
int orgsUsageError();

int orgsList(bool json);
int orgsShow(const std::string& org, bool json);
int orgsCreate(const std::string& org, const Words& displayName);
int orgsQuota(const std::string& org, const Words& settings);
int orgsPermit(const std::string& org, const std::string& perm, bool on);
int orgsInvite(const std::string& org, const std::string& email, const Words& rest);
int orgsInvitations(const std::string& org, bool json);
int orgsRevoke(const std::string& org, const std::string& id);
int orgsSupport(const std::string& org, const std::string& mode, const Words& rest);
int orgMembers(const std::string& org, const Words& words, bool json);
int orgConnection(const std::string& org, const Words& words, bool json);

// The organisation's page: name, permissions, support, quota, projects, people.
void printOrg(const apiOrg& org);

// The quota of each class against its split among projects and its use now,
// then the internet and runs limits.
void printOrgQuota(const apiOrg& org);

// Applies runs=N and internet=N, then the class.what=N settings.
Status quotaSetsMbps(Quota& quota, const Words& settings);

// quotaLine with the internet cap added.
std::string quotaLineMbps(const Quota& quota);

}  // namespace morvend
