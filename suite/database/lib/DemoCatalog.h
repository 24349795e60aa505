#pragma once

#include <QString>

// Fixed reference data of the demo store: departments, locations, goods catalogue, people.
namespace zydb::demodata {

struct Named
{
    const char *name;
    const char *mn; // mnemonic: initials of the pinyin
};

struct Product
{
    const char *name;
    const char *mn;
    const char *unit;
    double price; // typical retail price in yuan
};

// What a department sells; the items of a leaf department draw their names from here.
struct Category
{
    const char *code; // class code (ClsCode)
    Named brands[8];
    Product products[8];
    const char *specs[6];
    short shelfDays; // BzDays
    bool fresh; // sold loose, counted by amount: the stock-count ties live here
    bool clothing; // items with colour and size sub-codes
};

struct Department
{
    const char *code;
    const char *name;
    char isLast;
    char depType; // "1" own sales, "2" joint sales, "3" lease, "4" not a business department
    int category; // index into categories(), -1 for none
};

struct Location
{
    const char *code;
    const char *name;
    char isLast;
    const char *remark;
    double area;
    double weight;
    unsigned holds; // bit i set: keeps goods of category i
};

constexpr unsigned kHoldsAll = 0x1fffu;

// The demo's user groups, their members, function rights, extended functions and department
// rights (department codes as stored, one with trailing blanks as older data has them).
struct Group
{
    const char *code;
    const char *name;
    const char *forbidden; // "1": a forbidden group
};
struct CodePair
{
    const char *first;
    const char *second;
};
struct FuncRight
{
    const char *group;
    const char *function;
    const char *flags; // access insert update delete query print convert check extend
};
struct ExtendedRight
{
    const char *group;
    const char *function;
    const char *code;
};

const Group *groups(int *count);
const CodePair *memberships(int *count); // user, group
const FuncRight *funcRights(int *count);
const ExtendedRight *extendedRights(int *count);
const CodePair *departmentRights(int *count); // user, department

const Category *categories(int *count);
const Department *departments(int *count);
const Location *locations(int *count);
const char *const *places(int *count); // places of origin
const Named *buyers(int *count); // purchasing clerks (CgyCode = "C" + index)
const char *const *colours(int *count); // ColorCode = index + 1, two digits
const char *const *sizes(int *count);

} // namespace zydb::demodata
