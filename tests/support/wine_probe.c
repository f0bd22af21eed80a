/* Built for the Windows target and run under Wine when the tests are
 * configured: if Wine cannot start it, it cannot start the tests either. */
int main(void)
{
	return 0;
}
