#pragma once
#include <string>

#include "cli/context.hpp"
#include "cli/words.hpp"
#include "orgs/api_org.hpp"

namespace morvend {

// `morvend orgs ...`: picks the sub-command and returns its exit code.
int cmdOrgs(Context& ctx, const Words& words);

// The orgs usage text on stderr; exit code 2.
int orgsUsageError(Context& ctx);

int orgsList(Context& ctx, bool json);
int orgsShow(Context& ctx, const std::string& org, bool json);
int orgsCreate(Context& ctx, const std::string& org, const Words& displayName);
int orgsQuota(Context& ctx, const std::string& org, const Words& settings);
int orgsPermit(Context& ctx, const std::string& org, const std::string& perm, bool on);
int orgsInvite(Context& ctx, const std::string& org, const std::string& email, const Words& rest);
int orgsInvitations(Context& ctx, const std::string& org, bool json);
int orgsRevoke(Context& ctx, const std::string& org, const std::string& id);
int orgsSupport(Context& ctx, const std::string& org, const std::string& mode, const Words& rest);
int orgMembers(Context& ctx, const std::string& org, const Words& words, bool json);
int orgConnection(Context& ctx, const std::string& org, const Words& words, bool json);

// The organisation's page: name, permissions, support, quota, projects, people.
void printOrg(Context& ctx, const apiOrg& org);

// The quota of each class against its split among projects and its use now,
// then the internet and runs limits.
void printOrgQuota(Context& ctx, const apiOrg& org);

// Applies runs=N and internet=N, then the class.what=N settings.
Status quotaSetsMbps(Quota& quota, const Words& settings);

// quotaLine with the internet cap added.
std::string quotaLineMbps(const Quota& quota);

}  // namespace morvend
